cmake_minimum_required(VERSION 3.25)
# Copies the text file IN to OUT with Windows' line ends, as Notepad and the
# Windows programs that read it expect: each line ended by CR LF.
#
#   cmake -D IN=... -D OUT=... -P windows_text.cmake

file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
