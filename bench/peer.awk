# The filter run written in awk, as a peer to measure posfilter against:
# the input file's text goes through t1.txt and t2.txt exactly as posfilter
# passes it, and the comma-joined result goes to standard output.
# Usage: mawk -f peer.awk INPUT > RESULT

function hexvalue(digits,    i, value) {
  value = 0
  for (i = 1; i <= length(digits); i++) {
    value = value * 16 + index("0123456789abcdef", tolower(substr(digits, i, 1))) - 1
  }
  return value
}

# 1 when the token is an integer greater than zero, 0 when it is one that is
# not, -1 when it is no integer at all.
function positive(token,    sign, body, digits) {
  sign = ""
  body = token
  if (body ~ /^[+-]/) {
    sign = substr(body, 1, 1)
    body = substr(body, 2)
  }
  if (body ~ /^[0-9]+$/) {
    digits = body
    sub(/^0+/, "", digits)
    if (length(digits) > 10) return -1
    if (length(digits) == 10 && digits > (sign == "-" ? "2147483648" : "2147483647")) return -1
    return sign != "-" && digits != ""
  }
  if (body ~ /^(\$|x|X|0x|0X)[0-9A-Fa-f]+$/) {
    sub(/^(\$|x|X|0x|0X)/, "", body)
    sub(/^0+/, "", body)
    if (length(body) > 8) return -1
    # 32 bits read as signed; a "-" negates them modulo 2^32.
    if (sign == "-") return hexvalue(body) > 2147483648
    return hexvalue(body) > 0 && hexvalue(body) < 2147483648
  }
  return -1
}

BEGIN {
  RS = "\n"
  input = ARGV[1]
  ARGV[1] = ""
  text = ""
  if ((getline text < input) < 0) { print "cannot read " input > "/dev/stderr"; exit 2 }
  close(input)

  printf "%s ", text > "t1.txt"
  close("t1.txt")
  getline line < "t1.txt"
  close("t1.txt")

  printf "" > "t2.txt"
  count = split(line, tokens, / /)
  # The last piece follows the last space: it is never a token.
  for (i = 1; i < count; i++) {
    if (tokens[i] == "") continue
    verdict = positive(tokens[i])
    if (verdict < 0) { close("t2.txt"); print "'" tokens[i] "' is not a valid integer value" > "/dev/stderr"; exit 1 }
    if (verdict) printf "%s\r\n", tokens[i] > "t2.txt"
  }
  close("t2.txt")

  # Joined as it is printed: building one long string in awk would copy it
  # again for every number.
  separator = ""
  while ((getline number < "t2.txt") > 0) {
    sub(/\r$/, "", number)
    printf "%s%s", separator, number
    separator = ","
  }
  close("t2.txt")
}
