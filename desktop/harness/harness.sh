#!/usr/bin/env bash
# The world a window test runs in, started and stopped by ctest as a fixture:
#   - Xvfb, a display of its own (the number it picks is free);
#   - trayer on that display, the tray host the tray monitor's icon docks into;
#   - a private dbus-daemon;
#   - the real QrHost on that bus, with an emulated tape drive, a changer holding it and a
#     CD/DVD writer mapped as E:, a removable drive R: without its medium (a test inserts one
#     by setting MediumPresent to 1 under the drive map's settings key R), and temporary
#     QR_HOME, registry root, object namespace and folder of the service's named objects.
#
# harness.sh start <state folder> <QrHost program> <disc library folder>
# harness.sh member <state folder> <build folder> <disc library folder>
# harness.sh stop <state folder>
#
# start writes <state folder>/env.sh, the environment a test takes (run_in_harness.sh sources
# it), and one .pid file per process; stop ends exactly those processes.
#
# member runs the system as it is installed and used: the same display, tray host, devices and
# drives, but the service is the build installed into a prefix on C: and started as root the
# way its unit starts it, with its plug-ins, on a bus with the system bus's rules, in a mount
# namespace with users and groups of its own (service/tests/installed_layout.sh); the tests
# run as "qrmember1", a plain member of "quorkeeper", with a home folder, XDG folders and
# selection tables of the member's own. env.sh then also sets QR_HARNESS_MEMBER (the member's
# name), QR_HARNESS_MEMBER_UID and QR_HARNESS_INSTALLED (the layout's state folder), and
# run_in_harness.sh runs the test as the member. The program folder and the machine's registry
# are the installed service's (QR_REGISTRY_ROOT is not set); the member's own registry hive
# starts the desktop without the wizard, as the harness's machine hive does in start.
set -euo pipefail

command=$1
state=$2

# Waits up to $1 tenths of a second for the command that follows to succeed. What its last
# try printed stays in the state folder's wait.log.
wait_for() {
  local tries=$1
  shift
  while ((tries-- > 0)); do
    if "$@" >"$state/wait.log" 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

layout="$(cd "$(dirname "$0")/../../service/tests" && pwd)/installed_layout.sh"
harness="$(cd "$(dirname "$0")" && pwd)"
member=qrmember1

stop_all() {
  if [ -f "$state/installed.path" ]; then
    "$layout" stop "$(cat "$state/installed.path")" || true
    rm -f "$state/installed.path"
  fi
  # QrHost first, so that it leaves the bus it is on; the display last.
  for name in tapehand qrhost dbus trayer xvfb; do
    local file="$state/$name.pid"
    [ -f "$file" ] || continue
    local pid
    pid=$(cat "$file")
    # A process that ended meanwhile is no error: the checks and signals close their error
    # output.
    if kill -0 "$pid" 2>&-; then
      kill -TERM "$pid" 2>&- || true
      for _ in $(seq 50); do kill -0 "$pid" 2>&- || break; sleep 0.1; done
      kill -KILL "$pid" 2>&- || true
    fi
    rm -f "$file"
  done
}

case "$command" in
  stop)
    stop_all
    exit 0
    ;;
  start | member) ;;
  *)
    echo "usage: $0 start|member|stop <state folder> ..." >&2
    exit 2
    ;;
esac

if [ "$command" = member ]; then
  build_folder=$3
else
  host_program=$3
fi
burn_folder=$4
stop_all
rm -rf "$state"
mkdir -p "$state"
chmod 0755 "$state"

# The display and its tray host. On a busy machine either can fail to come up (a display
# number another server is just taking, a tray that never maps): the pair is started afresh
# a few times before the harness gives up.
start_display() {
  exec 5>"$state/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  exec 5>&-
  wait_for 300 grep -q '[0-9]' "$state/display" || { echo "Xvfb did not start" >&2; return 1; }
  display=":$(head -n1 "$state/display")"
  export DISPLAY=$display
  wait_for 300 xdpyinfo || { echo "the display $display does not answer" >&2; return 1; }
  trayer --edge top --align right --SetDockType true --expand false --widthtype request \
    --height 24 >"$state/trayer.log" 2>&1 &
  echo $! >"$state/trayer.pid"
  wait_for 300 xdotool search --class trayer || { echo "trayer did not start" >&2; return 1; }
}
for attempt in 1 2 3; do
  start_display && break
  stop_all
  [ "$attempt" -lt 3 ] || exit 1
done

# The bus (the installed layout brings its own).
if [ "$command" = start ]; then
mkdir -p "$state/bus"
chmod 0777 "$state/bus"
cat >"$state/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$state/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>
<allow receive_sender="*"/></policy></busconfig>
CONF
bus_out=$(dbus-daemon --fork --print-address=1 --print-pid=1 --config-file="$state/bus.conf")
bus_address=$(echo "$bus_out" | sed -n 1p)
echo "$bus_out" | sed -n 2p >"$state/dbus.pid"
fi

# The service's folders and devices.
drives="$state/drives"
# The program folder lies on C:, as an installed one does: the engine names its files (the
# run copies of job scripts, the logs) by drive paths.
home="$drives/home"
devices="$state/devices"
mkdir -p "$home" "$state/registry" "$drives/mnt" "$drives/usb" "$devices/drive" \
  "$devices/changer" "$devices/writer"
chmod 0755 "$state/registry" "$drives"
# The harness's user starts the desktop without the wizard, as an administrator's default in
# the machine hive: the tests that start the program meet its frame; the wizard's own tests
# open the wizard themselves.
# A hive file ($1) holding only that setting.
wizard_off_hive() {
  printf '%s\n' '; Quorkeeper registry hive 1' '[]' '[SOFTWARE]' '[SOFTWARE\Quorlith]' \
    '[SOFTWARE\Quorlith\Quorkeeper]' '[SOFTWARE\Quorlith\Quorkeeper\Settings]' \
    '[SOFTWARE\Quorlith\Quorkeeper\Settings\Wizard]' '"Start_Wiz_Mode"=dword:00000000' >"$1"
}
wizard_off_hive "$state/registry/HKEY_LOCAL_MACHINE.reg"
printf 'type=tape\nvendor=QUORLITH\nproduct=Tape\n' >"$devices/drive/device.ini"
printf 'type=changer\nvendor=QUORLITH\nproduct=Changer\nslots=2\ndrive0=%s\n' \
  "$devices/drive" >"$devices/changer/device.ini"
: >"$devices/changer/slot0.tap"
: >"$devices/changer/slot1.tap"
printf 'type=mmc\nvendor=QUORLITH\nproduct=DVD WRITER\nwrites=cdr,cdrw,dvdr,dvdrw\nunderrun=buf\n' \
  >"$devices/writer/device.ini"
printf 'kind=cdrw\ncapacity=40000\n' >"$devices/writer/medium.txt"

drive_map="C=$drives;E=$drives/mnt,type=cdrom,device=$devices/writer;Q=$burn_folder;R=$drives/usb,type=removable,label=USB,medium=0"
scsi_map="0:3:0=emu:$devices/drive;0:3:1=emu:$devices/changer"

# The environment a test takes, as every harness sets it: $1 the bus, $2 the program folder,
# $3 the object namespace, $4 the folder of the service's named objects. Each mode adds its
# own lines.
write_environment() {
  cat >"$state/env.sh" <<ENV
export DISPLAY='$display'
export QR_BUS_ADDRESS='$1'
export QR_HOME='$2'
export QR_OBJECT_NAMESPACE='$3'
export QR_SERVICE_OBJECTS='$4'
export QR_DRIVES='$drive_map'
export QR_SCSI_DEVICES='$scsi_map'
export QR_HARNESS_STATE='$state'
export NO_AT_BRIDGE=1
export GTK_A11Y=none
ENV
}

if [ "$command" = member ]; then
  # The installed program folder lies on C: too.
  installed="$drives/installed"
  echo "$installed" >"$state/installed.path"
  if ! "$layout" start "$installed" "$build_folder" "QR_DRIVES=$drive_map" \
    "QR_SCSI_DEVICES=$scsi_map" >"$state/installed.log" 2>&1; then
    echo "the installed service did not start:" >&2
    cat "$state/installed.log" >&2
    exit 1
  fi
  # shellcheck disable=SC1091
  . "$installed/env.sh"
  uid_name="QR_UID_$member"
  uid=${!uid_name}
  # The member's home, on C: as the selection tables must be, with the XDG folders in it and
  # the member's own registry hive.
  member_home="$drives/member"
  hive_folder="$member_home/.config/quorkeeper/registry"
  mkdir -p "$hive_folder" "$member_home/.local/state" "$member_home/.local/share" \
    "$member_home/.cache" "$member_home/runtime"
  wizard_off_hive "$hive_folder/HKEY_CURRENT_USER.reg"
  chmod 0600 "$hive_folder/HKEY_CURRENT_USER.reg"
  chown -R "$uid" "$member_home"
  chmod 0700 "$member_home" "$member_home/runtime"
  # The devices are root's, as a machine's device nodes are: the service opens them for the
  # member's jobs. The member's hands at the lone drive (taking a tape out, putting one in)
  # and at the disc writer are root's tape hand, which the member asks through the pipe
  # tape-hand: "reset" puts a blank tape in the drive, none in the changer and small tapes'
  # settings; "swap <shelved> [<next>]" shelves the drive's tape as <shelved> and puts <next>
  # from the shelf in (a blank one without it); "disc" puts a rewritable CD holding one closed
  # session in the writer and closes its tray; "blankdisc" puts a blank rewritable CD in and
  # closes its tray; "rootjob <script>" runs root's own job of the script file (another user's
  # job beside the member's, on the same devices) to its end, and writes its key into
  # root-job.key. Each request is answered "done" through tape-hand.done.
  mkdir -p "$devices/shelf"
  mkfifo -m 0622 "$state/tape-hand"
  mkfifo -m 0644 "$state/tape-hand.done"
  tape_hand() {
    local verb shelved next drive="$devices/drive"
    set +e  # a request that fails is answered all the same
    while :; do
      read -r verb shelved next <"$state/tape-hand" || continue
      case "$verb" in
        reset)
          rm -f "$drive/medium.tap" "$drive/state.txt" "$devices/changer/state.txt" \
            "$devices/changer/"*.tap "$devices/shelf/"*
          : >"$drive/medium.tap"
          printf 'capacity=400000\nearly_warning=300000\n' >>"$drive/device.ini"
          ;;
        swap)
          mv "$drive/medium.tap" "$devices/shelf/$(basename "$shelved")"
          if [ -n "$next" ]; then
            mv "$devices/shelf/$(basename "$next")" "$drive/medium.tap"
          else
            : >"$drive/medium.tap"
          fi
          { grep -v -e '^loaded=' -e '^position=' -e '^block=' "$drive/state.txt" || true
            printf 'loaded=1\nposition=0\nblock=0\n'; } >"$drive/state.txt.hand"
          mv "$drive/state.txt.hand" "$drive/state.txt"
          ;;
        rootjob)
          "$harness/root_job.py" "$QR_BUS_ADDRESS" "$QR_HOME" "$shelved" backup \
            >"$state/root-job.key"
          ;;
        blankdisc)
          rm -f "$devices/writer/medium.img"
          printf 'kind=cdrw\ncapacity=40000\n' >"$devices/writer/medium.txt"
          { grep -v '^tray_open=' "$devices/writer/state.txt" || true; } \
            >"$devices/writer/state.txt.hand"
          mv "$devices/writer/state.txt.hand" "$devices/writer/state.txt"
          ;;
        disc)
          rm -f "$devices/writer/medium.img"
          printf 'kind=cdrw\ncapacity=40000\ntracks=1\ntrack1=1 0 300 300 1\nclosed_sessions=1\n' \
            >"$devices/writer/medium.txt"
          { grep -v '^tray_open=' "$devices/writer/state.txt" || true; } \
            >"$devices/writer/state.txt.hand"
          mv "$devices/writer/state.txt.hand" "$devices/writer/state.txt"
          ;;
      esac
      echo done >"$state/tape-hand.done"
    done
  }
  tape_hand >"$state/tape-hand.log" 2>&1 &
  echo $! >"$state/tapehand.pid"
  # The tests make their data on C: as the member (the installed layout in it stays root's).
  chown "$uid" "$drives"
  write_environment "$QR_BUS_ADDRESS" "$QR_HOME" "$QR_OBJECT_NAMESPACE" "$QR_SERVICE_OBJECTS"
  cat >>"$state/env.sh" <<ENV
export QR_HARNESS_MEMBER='$member'
export QR_HARNESS_MEMBER_UID='$uid'
export QR_HARNESS_INSTALLED='$installed'
export HOME='$member_home'
export XDG_CONFIG_HOME='$member_home/.config'
export XDG_DATA_HOME='$member_home/.local/share'
export XDG_STATE_HOME='$member_home/.local/state'
export XDG_CACHE_HOME='$member_home/.cache'
export XDG_RUNTIME_DIR='$member_home/runtime'
ENV
  echo "member harness ready on $display, bus $QR_BUS_ADDRESS, as $member"
  exit 0
fi

# The service makes the folder of its named objects; the programs under test keep theirs in a
# runtime folder of the harness's user, as a login gives one.
mkdir -p "$state/runtime"
chmod 0700 "$state/runtime"
write_environment "$bus_address" "$home" "gui-$$" "$state/objects"
cat >>"$state/env.sh" <<ENV
export QR_REGISTRY_ROOT='$state/registry'
export XDG_RUNTIME_DIR='$state/runtime'
# The desktop keeps its selection tables in the per-user state folder, which must lie on a
# drive of the drive map: the user's home is on none, so the folder goes on C:.
export XDG_STATE_HOME='$drives/state'
ENV
# shellcheck disable=SC1091
. "$state/env.sh"

"$host_program" >"$state/qrhost.log" 2>&1 &
echo $! >"$state/qrhost.pid"
# Ready when the engine answers GetStatus (it fails while the engine initialises).
zeros=$(printf '0,%.0s' $(seq 24))
ready() {
  dbus-send --bus="$QR_BUS_ADDRESS" --print-reply --reply-timeout=2000 \
    --dest=org.quorlith.Quorkeeper /org/quorlith/Quorkeeper/QrCtrl \
    org.quorlith.Quorkeeper.IQrCtrl.GetStatus "array:byte:${zeros%,}"
}
if ! wait_for 600 ready; then
  echo "QrHost did not become ready; its log:" >&2
  cat "$state/qrhost.log" >&2
  exit 1
fi
echo "harness ready on $display, bus $QR_BUS_ADDRESS"
