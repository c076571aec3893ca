#!/usr/bin/env bash
# The system as README's "Installing" lays it out, in a world of its own, for tests that need
# the real thing: the service installed by `cmake --install`, started as root the way its unit
# starts it, on a bus configured like Debian's system bus, with users of the system who are
# plain members of its groups. Nothing of the machine's own is used or changed: no group, user,
# /var/lib/quorkeeper or system bus.
#
#   installed_layout.sh start <state folder> <build folder> [NAME=VALUE...]
#   installed_layout.sh restart <state folder>
#   installed_layout.sh stop <state folder>
#   installed_layout.sh as <state folder> <user> <command> [arguments...]
#
# start (as root):
#   - installs the build into <state>/prefix (programs, libraries, plug-ins, unit, bus policy;
#     the program folder is <state>/prefix/var/lib/quorkeeper);
#   - makes a private mount namespace, held by a keeper process, in which /etc/passwd,
#     /etc/group and /etc/gshadow are copies of the machine's with the groups "quorkeeper",
#     "quorkeeper-operators" and "quorkeeper-admins" and these users (no home folder):
#       qrmember1, qrmember2  members of "quorkeeper"
#       qroperator            "quorkeeper" and "quorkeeper-operators"
#       qradmin               "quorkeeper" and "quorkeeper-admins"
#       qroutsider            in none of them
#     and where /etc/systemd/system and /usr/share/dbus-1 are empty scratch folders, so that
#     `QrHost -Service` writes its unit and bus files nowhere else, and /dev/shm is a memory
#     folder of its own, so that nothing a test makes there meets the machine's. The
#     namespace's /etc is a folder of the state's (<state>/etc), bound over the machine's as a
#     whole: the copies are
#     files in it, and every other entry is a link to the machine's own, seen read-only through
#     <state>/host-etc. No mount sits on a file of the machine's /etc, since a rewrite of such a
#     file (groupadd and useradd write a new one and rename it over the old) drops a mount on it
#     in every namespace;
#   - runs `QrHost -Service` as README says (the groups are there, so it adds none);
#   - starts a dbus-daemon with the system bus's rules and the installed policy;
#   - starts QrHost as the installed unit says (its ExecStart, Environment= and UMask=), with
#     QR_BUS_ADDRESS, QR_OBJECT_NAMESPACE and QR_SERVICE_OBJECTS (<state>/objects, the folder
#     of its named objects, which it makes, in place of the unit's runtime folder) added, and
#     the NAME=VALUEs given (emulated drives and devices, for instance), and waits until its
#     engine answers;
#   - gives each user a runtime folder of their own, <state>/run/<uid> (0700), as a login
#     does: `as` and the fixture's member processes run with XDG_RUNTIME_DIR set to it, where
#     the user's programs keep their named objects.
# Everything runs inside the namespace. start writes <state>/env.sh, which a test sources:
#   QR_INSTALLED_STATE, QR_INSTALLED_PREFIX, QR_INSTALLED_NAMESPACE (the namespace's file, for
#   nsenter --mount= or setns), QR_BUS_ADDRESS, QR_HOME (the installed program folder),
#   QR_OBJECT_NAMESPACE, QR_SERVICE_OBJECTS, QR_UID_<user> and QR_GID_<group> (group names
#   with "-" as "_"), and QR_HOST_PID (the service's process). QrHost's output goes to
#   <state>/qrhost.log.
# restart ends the service and starts it again as start did (a test changes the program
# folder in between); stop ends every process start made. as runs a command in the namespace
# as one of the users, with the user's groups.
#
# In ctest, the fixture "installed_layout" (service/CMakeLists.txt) runs start before the tests
# that require it, with this build folder, the state folder <build>/installed-layout and a drive
# map of C: at / and a removable E: at <state>/usb, and stop after them; each test reads
# <state>/env.sh (QR_INSTALLED_STATE names the state folder). A test of another folder uses the
# same layout by requiring the fixture and taking the resource lock "installed_layout".
# For instance, by hand, as root, from a configured and built build folder:
#   service/tests/installed_layout.sh start /tmp/qr-installed build/ci 'QR_DRIVES=C=/'
#   service/tests/installed_layout.sh as /tmp/qr-installed qrmember1 id
#   service/tests/installed_layout.sh stop /tmp/qr-installed
set -euo pipefail

command=$1
state=$2

in_namespace() { nsenter --mount="$(cat "$state/namespace")" -- "$@"; }

stop_process() {
  local file="$state/$1.pid"
  [ -f "$file" ] || return 0
  local pid
  pid=$(cat "$file")
  # A process that ended meanwhile is no error: the checks and signals close their error
  # output.
  if kill -0 "$pid" 2>&-; then
    # The service leads a process group of its own: its job's programs end with it, as the
    # unit's control group does.
    kill -TERM -- "-$pid" 2>&- || kill -TERM "$pid" 2>&- || true
    for _ in $(seq 100); do kill -0 "$pid" 2>&- || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>&- || kill -KILL "$pid" 2>&- || true
  fi
  rm -f "$file"
}

# The service as the installed unit starts it.
start_service() {
  # shellcheck disable=SC1091
  . "$state/env.sh"
  local unit="$QR_INSTALLED_PREFIX/lib/systemd/system/qrhost.service"
  local exec_start umask_value
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  umask_value=$(sed -n 's/^UMask=//p' "$unit")
  local environment=()
  while IFS= read -r line; do environment+=("$line"); done < <(sed -n 's/^Environment=//p' "$unit")
  environment+=("QR_BUS_ADDRESS=$QR_BUS_ADDRESS" "QR_OBJECT_NAMESPACE=$QR_OBJECT_NAMESPACE"
    "QR_SERVICE_OBJECTS=$QR_SERVICE_OBJECTS")
  while IFS= read -r line; do environment+=("$line"); done <"$state/service-environment"
  # Sanitizer builds: no leak report from a service that is ended by a signal.
  [ -n "${ASAN_OPTIONS:-}" ] && environment+=("ASAN_OPTIONS=$ASAN_OPTIONS")
  setsid nsenter --mount="$(cat "$state/namespace")" -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    "${environment[@]}" sh -c 'umask "$1"; exec "$2"' sh "${umask_value:-0022}" "$exec_start" \
    >>"$state/qrhost.log" 2>&1 </dev/null &
  local pid=$!
  echo "$pid" >"$state/qrhost.pid"
  sed -i '/^export QR_HOST_PID=/d' "$state/env.sh"
  # nsenter execs what it runs: the pid is the service's, once env and sh have exec'd too.
  echo "export QR_HOST_PID='$pid'" >>"$state/env.sh"
  local zeros
  zeros=$(printf '0,%.0s' $(seq 24))
  # Ready when the engine answers GetStatus (it fails while the engine initialises); a service
  # that ended meanwhile refused to start, and its log says why.
  for _ in $(seq 1200); do
    if ! kill -0 "$pid" 2>&-; then
      echo "QrHost ended without starting; its log:" >&2
      cat "$state/qrhost.log" >&2
      return 1
    fi
    if dbus-send --bus="$QR_BUS_ADDRESS" --print-reply --reply-timeout=2000 \
      --dest=org.quorlith.Quorkeeper /org/quorlith/Quorkeeper/QrCtrl \
      org.quorlith.Quorkeeper.IQrCtrl.GetStatus "array:byte:${zeros%,}" >"$state/ready.log" 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "QrHost did not become ready; its log:" >&2
  cat "$state/qrhost.log" >&2
  return 1
}

case "$command" in
  stop)
    stop_process qrhost
    stop_process dbus
    stop_process keeper
    exit 0
    ;;
  restart)
    stop_process qrhost
    start_service
    exit 0
    ;;
  as)
    user=$3
    shift 3
    # The user's runtime folder, as a login sets it (none for a user of the machine's own).
    uid=$(sed -n "s/^export QR_UID_$user='\(.*\)'\$/\1/p" "$state/ids")
    [ "$user" = root ] && uid=0
    runtime=()
    [ -n "$uid" ] && runtime=("XDG_RUNTIME_DIR=$state/run/$uid")
    exec nsenter --mount="$(cat "$state/namespace")" -- \
      setpriv --reuid="$user" --regid="$user" --init-groups -- env "${runtime[@]}" "$@"
    ;;
  start) ;;
  *)
    echo "usage: $0 start|restart|stop|as <state folder> ..." >&2
    exit 2
    ;;
esac

build=$3
shift 3
"$0" stop "$state" || true
rm -rf "$state"
mkdir -p "$state"
chmod 0755 "$state"
printf '%s\n' "$@" >"$state/service-environment"

prefix="$state/prefix"
cmake --install "$build" --prefix "$prefix" >"$state/install.log"
home="$prefix/var/lib/quorkeeper"

# The namespace's /etc: each entry of the machine's folder `$1` a link to it as the namespace
# sees it at `$3` (a link of the machine's own is copied as it is, so a relative one still
# resolves), in the folder `$2`; the names after them are left for the caller to make.
etc_view() {
  local from=$1 view=$2 seen=$3 entry name
  shift 3
  mkdir -p "$view"
  chmod 0755 "$view"
  for entry in "$from"/* "$from"/.[!.]* "$from"/..?*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${entry##*/}
    [[ " $* " == *" $name "* ]] && continue
    if [ -L "$entry" ]; then
      cp -P "$entry" "$view/$name"
    else
      ln -s "$seen/$name" "$view/$name"
    fi
  done
}
etc="$state/etc"
host_etc="$state/host-etc"
mkdir -p "$host_etc" "$state/scratch/dbus-1" "$state/empty"
etc_view /etc "$etc" "$host_etc" passwd group gshadow systemd
if [ -d /etc/systemd ] && [ ! -L /etc/systemd ]; then
  etc_view /etc/systemd "$etc/systemd" "$host_etc/systemd" system
fi
mkdir -p "$etc/systemd/system"

# The user database: the machine's, less any entry of ours, with ours on ids nobody uses.
groups=(quorkeeper quorkeeper-operators quorkeeper-admins)
users=(qrmember1 qrmember2 qroperator qradmin qroutsider)
declare -A member_of=([qrmember1]="quorkeeper" [qrmember2]="quorkeeper"
  [qroperator]="quorkeeper quorkeeper-operators" [qradmin]="quorkeeper quorkeeper-admins"
  [qroutsider]="")
ours_pattern="$(IFS='|'; echo "${groups[*]}|${users[*]}")"
ours="^($ours_pattern):"
grep -Ev "$ours" /etc/passwd >"$etc/passwd"
grep -Ev "$ours" /etc/group >"$etc/group"
if [ -f /etc/gshadow ]; then grep -Ev "$ours" /etc/gshadow >"$etc/gshadow"; else : >"$etc/gshadow"; fi
# Users, the shared groups and the users' own groups are numbered from bases of their own, so
# that no uid equals a gid of ours: a uid taken for a gid (or the other way) shows as a wrong
# owner or a refused access instead of passing by chance.
user_base=61400
group_base=62400
own_group_base=63400
next_free() { # $1: the database, $2: the first id to try
  local id=$2
  while cut -d: -f3 "$1" | grep -qx "$id"; do id=$((id + 1)); done
  echo "$id"
}
: >"$state/ids"
our_uids=()
declare -A gid_of
for group in "${groups[@]}"; do
  gid=$(next_free "$etc/group" "$group_base")
  gid_of[$group]=$gid
  members=()
  for user in "${users[@]}"; do
    [[ " ${member_of[$user]} " == *" $group "* ]] && members+=("$user")
  done
  echo "$group:x:$gid:$(IFS=,; echo "${members[*]}")" >>"$etc/group"
  echo "$group:!::$(IFS=,; echo "${members[*]}")" >>"$etc/gshadow"
  echo "export QR_GID_${group//-/_}='$gid'" >>"$state/ids"
done
for user in "${users[@]}"; do
  uid=$(next_free "$etc/passwd" "$user_base")
  gid=$(next_free "$etc/group" "$own_group_base")
  echo "$user:x:$gid:" >>"$etc/group"
  echo "$user:!::" >>"$etc/gshadow"
  echo "$user:x:$uid:$gid:Quorkeeper test user:/nonexistent:/usr/sbin/nologin" >>"$etc/passwd"
  echo "export QR_UID_$user='$uid'" >>"$state/ids"
  our_uids+=("$uid")
  mkdir -p "$state/run/$uid"
  chown "$uid:$gid" "$state/run/$uid"
  chmod 0700 "$state/run/$uid"
done
# Root's, for root's programs run in the layout.
mkdir -p "$state/run/0"
chmod 0700 "$state/run/0"
# A machine that already used a thousand ids from a base could still bring them together.
for uid in "${our_uids[@]}"; do
  if cut -d: -f1,3 "$etc/group" | grep -Eq "^($ours_pattern):$uid\$"; then
    echo "installed_layout: uid $uid is also the gid of one of our groups" >&2
    exit 1
  fi
done
chmod 0644 "$etc/passwd" "$etc/group"
chmod 0640 "$etc/gshadow"

# The namespace, held by a keeper that mounts the copies and then only waits.
cat >"$state/keeper.sh" <<KEEPER
set -e
# The machine's /etc where the view's links lead, read-only: nothing in the namespace changes
# the machine's files through it, and no removal of the state folder reaches them.
mount --bind /etc '$host_etc'
mount -o remount,bind,ro '$host_etc'
mount --bind '$etc' /etc
# A name service cache would answer from the machine's database.
[ -d /run/nscd ] && mount --bind '$state/empty' /run/nscd
mount -t tmpfs -o mode=1777,size=256m tmpfs /dev/shm
[ -d /usr/share/dbus-1 ] && mount --bind '$state/scratch/dbus-1' /usr/share/dbus-1
echo ready >'$state/keeper.ready'
exec sleep infinity
KEEPER
unshare --mount --propagation private -- bash "$state/keeper.sh" >"$state/keeper.log" 2>&1 &
keeper=$!
echo "$keeper" >"$state/keeper.pid"
for _ in $(seq 300); do
  [ -f "$state/keeper.ready" ] && break
  sleep 0.1
done
if [ ! -f "$state/keeper.ready" ]; then
  echo "the namespace could not be made:" >&2
  cat "$state/keeper.log" >&2
  exit 1
fi
echo "/proc/$keeper/ns/mnt" >"$state/namespace"

# README's install step after `cmake --install`.
in_namespace env QR_HOME="$home" "$prefix/bin/QrHost" -Service >"$state/service-switch.log" 2>&1

# The bus: Debian's system bus rules, and the policies the install put in place.
mkdir -p "$state/bus"
chmod 0755 "$state/bus"
cat >"$state/bus.conf" <<CONF
<busconfig><type>system</type><listen>unix:dir=$state/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><deny own="*"/><deny send_type="method_call"/>
<allow send_type="signal"/>
<allow send_requested_reply="true" send_type="method_return"/>
<allow send_requested_reply="true" send_type="error"/>
<allow receive_type="method_call"/><allow receive_type="method_return"/>
<allow receive_type="error"/><allow receive_type="signal"/>
<allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
<allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
<allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
</policy><includedir>$prefix/share/dbus-1/system.d</includedir></busconfig>
CONF
bus_out=$(in_namespace dbus-daemon --fork --print-address=1 --print-pid=1 \
  --config-file="$state/bus.conf")
bus_address=$(echo "$bus_out" | sed -n 1p)
echo "$bus_out" | sed -n 2p >"$state/dbus.pid"

{
  echo "export QR_INSTALLED_STATE='$state'"
  echo "export QR_INSTALLED_PREFIX='$prefix'"
  echo "export QR_INSTALLED_NAMESPACE='/proc/$keeper/ns/mnt'"
  echo "export QR_BUS_ADDRESS='$bus_address'"
  echo "export QR_HOME='$home'"
  echo "export QR_OBJECT_NAMESPACE='installed-$$'"
  echo "export QR_SERVICE_OBJECTS='$state/objects'"
  cat "$state/ids"
} >"$state/env.sh"
start_service
echo "installed layout ready: $prefix, bus $bus_address"
