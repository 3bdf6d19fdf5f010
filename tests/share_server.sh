#!/usr/bin/env bash
# A network share served and mounted on this machine for the tests, as a player's game folder
# on a share is reached, and taken down again:
#   share_server.sh start sftp|smb TOP DIR   serves TOP/share from a private port of 127.0.0.1
#                                            (sshd, or smbd) and mounts it at DIR (sshfs, or
#                                            smbnetfs, whose share DIR then links to)
#   share_server.sh halt TOP                 stops the server and its connections: the share
#                                            lost mid-run
#   share_server.sh resume TOP DIR           serves it again on the same port, and mounts it
#                                            again at DIR where the mount died with the server
#   share_server.sh again TOP DIR2           mounts the share a second time, at DIR2
#   share_server.sh stop TOP DIR             unmounts and stops what start started, by its pid
# Everything the servers keep lives under TOP. Says why and fails when it cannot start.
set -euo pipefail
action=$1

# Waits until something listens on 127.0.0.1:$1, for up to ten seconds.
listening() {
  for _ in $(seq 1 200); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  return 1
}

start_sftp() {
  local top=$1 dir=$2 port=$3
  rm -f "$top/host_key" "$top/client_key" "$top/client_key.pub"
  ssh-keygen -q -t ed25519 -N "" -f "$top/host_key" || return 1
  ssh-keygen -q -t ed25519 -N "" -f "$top/client_key" || return 1
  cp "$top/client_key.pub" "$top/authorized_keys" || return 1
  cat >"$top/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $top/host_key
PidFile $top/sshd.pid
AuthorizedKeysFile $top/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
EOF
  serve_sftp "$top" "$port" || return 1
  mount_sftp "$top" "$dir" || return 1
  echo "$dir" >"$top/mounted"
}

serve_sftp() {
  local top=$1 port=$2
  mkdir -p /run/sshd  # the privilege separation folder sshd insists on
  # In a session of its own, which its connections share: halt stops them all.
  setsid "$(command -v sshd || echo /usr/sbin/sshd)" -D -f "$top/sshd_config" -E "$top/sshd.log" &
  echo $! >"$top/server.pid"
  echo "$port" >"$top/port"
  listening "$port"
}

mount_sftp() {
  local top=$1 dir=$2
  sshfs -p "$(cat "$top/port")" -o "IdentityFile=$top/client_key,StrictHostKeyChecking=no" \
    -o "UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR" \
    "root@127.0.0.1:$top/share" "$dir"
}

start_smb() {
  local top=$1 dir=$2 port=$3
  mkdir -p "$top"/{private,lock,state,cache,pid,ncalrpc,net,home/.smb}
  cat >"$top/smb.conf" <<EOF
[global]
  server role = standalone server
  smb ports = $port
  interfaces = lo
  bind interfaces only = yes
  disable netbios = yes
  private dir = $top/private
  lock directory = $top/lock
  state directory = $top/state
  cache directory = $top/cache
  pid directory = $top/pid
  ncalrpc dir = $top/ncalrpc
  log file = $top/smbd.log
  load printers = no
  disable spoolss = yes
  printcap name = /dev/null
  map to guest = Bad User
[share]
  path = $top/share
  read only = no
  guest ok = yes
  force user = root
EOF
  # The client's side: the port, and the guest it logs on as.
  printf '[global]\n  client smb ports = %s\n  smb ports = %s\n  disable netbios = yes\n' \
    "$port" "$port" >"$top/home/.smb/smb.conf"
  printf 'smb_query_browsers false\nshow_hidden_hosts true\n' >"$top/home/.smb/smbnetfs.conf"
  printf 'auth guest ""\n' >"$top/home/.smb/smbnetfs.auth"
  chmod 600 "$top/home/.smb/"*
  serve_smb "$top" "$port" || return 1
  mount_smb "$top" "$dir" net
}

serve_smb() {
  local top=$1 port=$2
  # It makes a session of its own, as it ends by signalling its whole process group: never
  # with --no-process-group, which would signal the tests' own.
  smbd -F -s "$top/smb.conf" </dev/null >"$top/smbd.out" 2>&1 &
  echo $! >"$top/server.pid"
  echo "$port" >"$top/port"
  listening "$port"
}

# smbnetfs mounts the whole network at TOP/$3; `dir` becomes a link to the share in it.
mount_smb() {
  local top=$1 dir=$2 net=$top/$3
  mkdir -p "$net"
  HOME="$top/home" smbnetfs "$net" || return 1
  echo "$net" >>"$top/mounted"
  # The share is a folder of the network smbnetfs shows: reached as HOST:PORT/share.
  local share
  share="$net/127.0.0.1:$(cat "$top/port")/share"
  for _ in $(seq 1 200); do
    [ -d "$share" ] && break
    sleep 0.05
  done
  [ -d "$share" ] || return 1
  rmdir "$dir" 2>/dev/null || rm -f "$dir"
  ln -s "$share" "$dir"
}

stop_server() {
  local top=$1
  [ -f "$top/server.pid" ] || return 0
  local pid
  pid=$(cat "$top/server.pid")
  # The server and every process it started for a connection (sshd's make sessions of their
  # own), found by their parents.
  local all=("$pid") next=("$pid") children
  while [ ${#next[@]} -gt 0 ]; do
    children=()
    for p in "${next[@]}"; do
      for c in $(pgrep -P "$p" 2>/dev/null); do children+=("$c"); done
    done
    all+=("${children[@]}")
    next=("${children[@]}")
  done
  kill "${all[@]}" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$top/server.pid"
}

case $action in
  start)
    kind=$2 top=$3 dir=$4
    mkdir -p "$top/share"
    for attempt in 1 2 3 4 5; do
      port=$((20000 + RANDOM % 40000))
      if "start_$kind" "$top" "$dir" "$port"; then exit 0; fi
      stop_server "$top"
    done
    echo "share_server.sh: cannot start the $kind share" >&2
    exit 1
    ;;
  halt)
    stop_server "$2"
    ;;
  resume)
    top=$2 dir=$3
    if [ -f "$top/sshd_config" ]; then
      serve_sftp "$top" "$(cat "$top/port")"
      # sshfs ended with its connection: the share is mounted again.
      if ! { mountpoint -q "$dir" && ls "$dir" >/dev/null 2>&1; }; then
        fusermount -u "$dir" 2>/dev/null || umount -l "$dir" 2>/dev/null || true
        mount_sftp "$top" "$dir"
      fi
    else
      serve_smb "$top" "$(cat "$top/port")"
    fi
    # Until the mount answers again (smbnetfs connects anew on its own).
    for _ in $(seq 1 600); do
      ls "$dir/" >/dev/null 2>&1 && exit 0
      sleep 0.05
    done
    exit 1
    ;;
  again)
    top=$2 dir=$3
    if [ -f "$top/sshd_config" ]; then
      mount_sftp "$top" "$dir"
      echo "$dir" >>"$top/mounted"
    else
      mount_smb "$top" "$dir" net2
    fi
    ;;
  stop)
    top=$2 dir=$3
    if [ -f "$top/mounted" ]; then
      while read -r mounted; do
        fusermount -u "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
      done <"$top/mounted"
    fi
    stop_server "$top"
    ;;
  *)
    echo "usage: share_server.sh start sftp|smb TOP DIR | halt TOP | stop TOP DIR" >&2
    exit 2
    ;;
esac
