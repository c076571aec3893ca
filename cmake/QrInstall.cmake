# What `cmake --install BUILD --prefix PREFIX` lays out:
#   PREFIX/bin                         QrHost and qrjob
#   PREFIX/lib/quorkeeper              the system's libraries
#   PREFIX/lib/systemd/system          the service's unit
#   PREFIX/share/dbus-1/system.d       its bus policy
#   PREFIX/share/dbus-1/system-services its bus activation file
#   HOME = /var/lib/quorkeeper for the prefix /usr, else PREFIX/var/lib/quorkeeper:
#   HOME, HOME/Data, HOME/logs          the shared program folder
#   HOME/plugins                       the bundle plug-ins, where the engine looks for them
#   HOME/registry, HOME/winbackup, HOME/windows  root's own (0755), made before any member can
#                                      take their names
# The three service files come from the same templates QrHost -Service writes them from.
include(GNUInstallDirs)

set(QR_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/quorkeeper)
set(QR_INSTALLED_PROGRAMS QrHost qrjob)
set(QR_INSTALLED_LIBRARIES qrkernel QrCatalog QrPlanner QrBurn QrSelection
  qr_platform_resources qr_platform_identity_epoch qr_platform_object_owner
  qr_platform_table_locks)
set(QR_INSTALLED_PLUGINS bndosstate bndosfiles bndlegacy)

set_target_properties(${QR_INSTALLED_PROGRAMS} PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${QR_INSTALL_LIBDIR}")
set_target_properties(${QR_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${QR_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${QR_INSTALLED_LIBRARIES} LIBRARY DESTINATION ${QR_INSTALL_LIBDIR})

# The rest depends on the prefix, known only when installing.
set(QR_PLUGIN_FILES)
foreach(plugin ${QR_INSTALLED_PLUGINS})
  list(APPEND QR_PLUGIN_FILES "$<TARGET_FILE:${plugin}>")
endforeach()
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(prefix STREQUAL \"/usr\")
    set(home /var/lib/quorkeeper)
  else()
    set(home \"\${prefix}/var/lib/quorkeeper\")
  endif()
  set(UNIT_NAME qrhost.service)
  set(BUS_NAME org.quorlith.Quorkeeper)
  set(DESCRIPTION \"Quorkeeper backup service (QrHost)\")
  set(PROGRAM \"\${prefix}/${CMAKE_INSTALL_BINDIR}/QrHost\")
  set(PROGRAM_HOME \"\${home}\")
  set(USERS_GROUP quorkeeper)
  set(PROMPT_INTERFACE org.quorlith.Quorkeeper._IQrCtrlEvents)
  # The start's wait hint without QrMaxSvcWait (platform/service/service_manager.h).
  set(START_WAIT 30)
  set(SYSTEMD_SERVICE \"SystemdService=qrhost.service\")
  # One folder per prefix: installs of one build to two prefixes at once keep their files apart.
  string(MD5 prefix_tag \"\${prefix}\")
  set(rendered \"${CMAKE_BINARY_DIR}/install-files/\${prefix_tag}\")
  configure_file(\"${QR_SERVICE_TEMPLATES}/unit.service.in\" \"\${rendered}/qrhost.service\" @ONLY)
  configure_file(\"${QR_SERVICE_TEMPLATES}/policy.conf.in\" \"\${rendered}/\${BUS_NAME}.conf\" @ONLY)
  configure_file(\"${QR_SERVICE_TEMPLATES}/activation.service.in\"
                 \"\${rendered}/\${BUS_NAME}.service\" @ONLY)
  file(INSTALL \"\${rendered}/qrhost.service\"
       DESTINATION \"\${prefix}/lib/systemd/system\")
  file(INSTALL \"\${rendered}/\${BUS_NAME}.conf\" DESTINATION \"\${prefix}/share/dbus-1/system.d\")
  file(INSTALL \"\${rendered}/\${BUS_NAME}.service\"
       DESTINATION \"\${prefix}/share/dbus-1/system-services\")
  file(INSTALL ${QR_PLUGIN_FILES} DESTINATION \"\${home}/plugins\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${home}/Data\" \"\$ENV{DESTDIR}\${home}/logs\")
  foreach(own registry winbackup windows)
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${home}/\${own}\")
    file(CHMOD \"\$ENV{DESTDIR}\${home}/\${own}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
         OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
")
