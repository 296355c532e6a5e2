#!/usr/bin/env bash
# A private Icecast server on loopback for the stream tests: one per test run,
# everything in the folder given; only that server is ever stopped.
#
#   icecast-server.sh start DIR PORT   start it (source and admin password "kalvo-test")
#   icecast-server.sh stop DIR         stop it
set -euo pipefail

cmd=${1:?usage: icecast-server.sh start|stop DIR [PORT]}
dir=${2:?folder}

case "$cmd" in
start)
  port=${3:?port}
  mkdir -p "$dir"
  logs="$dir/log"
  owner=""
  if [ "$(id -u)" -eq 0 ]; then
    # Icecast refuses to run as root: it drops to its package's own user,
    # which writes its logs in a folder of /tmp (the caller's may be private).
    owner="<security><changeowner><user>icecast2</user><group>icecast</group></changeowner></security>"
    [ -f "$dir/logs-at" ] && logs=$(cat "$dir/logs-at") || logs=$(mktemp -d /tmp/kalvo-icecast-logs.XXXXXX)
    echo "$logs" > "$dir/logs-at"
    chown icecast2:icecast "$logs"
  fi
  mkdir -p "$logs"
  cat > "$dir/icecast.xml" <<XML
<icecast>
  <location>test</location><admin>test@localhost</admin>
  <limits><clients>100</clients><sources>20</sources><queue-size>524288</queue-size>
    <client-timeout>30</client-timeout><header-timeout>15</header-timeout><source-timeout>10</source-timeout>
    <burst-on-connect>1</burst-on-connect><burst-size>65535</burst-size></limits>
  <authentication><source-password>kalvo-test</source-password><relay-password>kalvo-test</relay-password>
    <admin-user>admin</admin-user><admin-password>kalvo-test</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>0</fileserve>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>$logs</logdir><webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot><pidfile>$logs/icecast.pid</pidfile></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>
  $owner
</icecast>
XML
  icecast2 -b -c "$dir/icecast.xml" >"$dir/start.log" 2>&1
  for _ in $(seq 100); do
    if curl -sf "http://127.0.0.1:$port/status-json.xsl" >/dev/null 2>&1; then exit 0; fi
    sleep 0.1
  done
  echo "Icecast did not start; its logs:" >&2
  cat "$dir/start.log" "$logs/error.log" >&2 2>/dev/null || true
  exit 1
  ;;
stop)
  logs="$dir/log"
  [ -f "$dir/logs-at" ] && logs=$(cat "$dir/logs-at")
  if [ -f "$logs/icecast.pid" ]; then
    pid=$(cat "$logs/icecast.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$logs/icecast.pid"
  fi
  ;;
esac
