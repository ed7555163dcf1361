# The message numbers of "MESSAGE":"test message N" entries: a gap or a
# step back counted, as a quick check of a journal's JSON.
{
  i = index($0, "\"MESSAGE\":\"test message ")
  if (i == 0) next
  n = substr($0, i + 24) + 0
  if (n != last + 1) gaps++
  last = n
  count++
}
END { print count " messages, " gaps + 0 " gaps" }
