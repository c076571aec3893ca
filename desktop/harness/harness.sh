#!/usr/bin/env bash
# The world a window test runs in, started and stopped by ctest as a fixture:
#   - Xvfb, a display of its own (the number it picks is free);
#   - trayer on that display, the tray host the tray monitor's icon docks into;
#   - a private dbus-daemon;
#   - the real QrHost on that bus, with an emulated tape drive, a changer holding it and a
#     CD/DVD writer mapped as E:, a removable drive R: without its medium (a test inserts one
#     by setting MediumPresent to 1 under the drive map's settings key R), and temporary
#     QR_HOME, registry root and object namespace.
#
# harness.sh start <state folder> <QrHost program> <disc library folder>
# harness.sh stop <state folder>
#
# start writes <state folder>/env.sh, the environment a test takes (run_in_harness.sh sources
# it), and one .pid file per process; stop ends exactly those processes.
set -euo pipefail

command=$1
state=$2

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tries=$1
  shift
  while ((tries-- > 0)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

stop_all() {
  # QrHost first, so that it leaves the bus it is on; the display last.
  for name in qrhost dbus trayer xvfb; do
    local file="$state/$name.pid"
    [ -f "$file" ] || continue
    local pid
    pid=$(cat "$file")
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
  done
}

if [ "$command" = stop ]; then
  stop_all
  exit 0
fi

host_program=$3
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

# The bus.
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
printf '%s\n' '; Quorkeeper registry hive 1' '[]' '[SOFTWARE]' '[SOFTWARE\Quorlith]' \
  '[SOFTWARE\Quorlith\Quorkeeper]' '[SOFTWARE\Quorlith\Quorkeeper\Settings]' \
  '[SOFTWARE\Quorlith\Quorkeeper\Settings\Wizard]' '"Start_Wiz_Mode"=dword:00000000' \
  >"$state/registry/HKEY_LOCAL_MACHINE.reg"
printf 'type=tape\nvendor=QUORLITH\nproduct=Tape\n' >"$devices/drive/device.ini"
printf 'type=changer\nvendor=QUORLITH\nproduct=Changer\nslots=2\ndrive0=%s\n' \
  "$devices/drive" >"$devices/changer/device.ini"
: >"$devices/changer/slot0.tap"
: >"$devices/changer/slot1.tap"
printf 'type=mmc\nvendor=QUORLITH\nproduct=DVD WRITER\nwrites=cdr,cdrw,dvdr,dvdrw\nunderrun=buf\n' \
  >"$devices/writer/device.ini"
printf 'kind=cdrw\ncapacity=40000\n' >"$devices/writer/medium.txt"

namespace="gui-$$"
cat >"$state/env.sh" <<ENV
export DISPLAY='$display'
export QR_BUS_ADDRESS='$bus_address'
export QR_HOME='$home'
export QR_REGISTRY_ROOT='$state/registry'
export QR_OBJECT_NAMESPACE='$namespace'
export QR_DRIVES='C=$drives;E=$drives/mnt,type=cdrom,device=$devices/writer;Q=$burn_folder;R=$drives/usb,type=removable,label=USB,medium=0'
export QR_SCSI_DEVICES='0:3:0=emu:$devices/drive;0:3:1=emu:$devices/changer'
export QR_HARNESS_STATE='$state'
# The desktop keeps its selection tables in the per-user state folder, which must lie on a
# drive of the drive map: the user's home is on none, so the folder goes on C:.
export XDG_STATE_HOME='$drives/state'
export NO_AT_BRIDGE=1
export GTK_A11Y=none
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
