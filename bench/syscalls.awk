# Counts the system calls of each phase in an strace log of storage_bench: the calls between the
# markers access("/kvbench-mark/begin/PHASE/ENGINE/SIZE/RUN") and ".../end/...", the markers not
# counted. Prints: phase engine size calls.
match($0, /access\("\/kvbench-mark\/(begin|end)\/[^"]*"/) {
  mark = substr($0, RSTART + 22, RLENGTH - 23)
  split(mark, part, "/")
  if (part[1] == "begin") { open = part[2] "\t" part[3] "\t" part[4]; calls = 0 }
  else if (open != "") { print open "\t" calls; open = "" }
  next
}
open != "" && /^[0-9]+ +[a-z_0-9]+\(/ { calls++ }
