# The segment a SysOp would make with awk instead of nodeward send: the
# "Boss," lines and the "Point," lines of the listed points, trimmed, tabs
# made blanks, CR LF line ends. The first input is the list of listed point
# numbers, one a line; the second is the point list.
#   LC_ALL=C awk -f segment.awk listed.txt pointlist.txt > segment.txt
BEGIN { ORS = "\r\n" }
FNR == NR { listed[$1] = 1; next }
{
  line = $0
  sub(/[ \t\r\n]+$/, "", line)
  sub(/^[ \t\r\n]+/, "", line)
  if (line == "" || substr(line, 1, 1) == ";") next
  gsub(/\t/, " ", line)
  head = tolower(substr(line, 1, 6))
  if (substr(head, 1, 5) == "boss,") { print line; next }
  if (head != "point,") next
  rest = substr(line, 7)
  if (match(rest, /^[ \t\v\f\r\n]*[-+]?[0-9]+/) && (substr(rest, 1, RLENGTH) + 0) in listed)
    print line
}
