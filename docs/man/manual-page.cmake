# Joins the NAME section HEAD and the operator's manual BODY, without the manual's title line,
# into OUTPUT: the Markdown source of zal-transfer(5).
#   cmake -DHEAD=... -DBODY=... -DOUTPUT=... -P manual-page.cmake
file(READ "${HEAD}" head)
file(READ "${BODY}" body)
string(REGEX REPLACE "^# [^\n]*\n" "" body "${body}")
file(WRITE "${OUTPUT}" "${head}\n${body}")
