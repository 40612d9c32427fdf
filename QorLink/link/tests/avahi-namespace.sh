#!/bin/sh
# Runs a command with a DNS-SD daemon of its own: meant to be started as
#   unshare -n -m -p -f --mount-proc sh avahi-namespace.sh FOLDER COMMAND...
# so that the loopback interface, the system bus and the Avahi daemon belong to this run alone
# and end with it. Multicast is switched on for the namespace's own loopback only.
set -e
folder=$1
shift
mount -t tmpfs tmpfs /run
mkdir -p /run/avahi-daemon
ip link set lo up
ip link set lo multicast on
cat > "$folder/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$folder/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat > "$folder/avahi.conf" <<CONF
[server]
host-name=quorrel-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
dbus-daemon --config-file="$folder/bus.conf" --fork
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$folder/bus"
avahi-daemon -f "$folder/avahi.conf" --no-chroot --no-drop-root -D
tries=0
until avahi-browse -t -p _ready._tcp >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && exit 1
    sleep 0.1
done
export QOR_AVAHI_NAMESPACE=1
export QOR_AVAHI_FOLDER="$folder"
"$@"
