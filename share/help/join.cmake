# Joins the help parts into one file: cmake -DOUT=file -DPARTS=a;b;c -P join.cmake
file(WRITE ${OUT} "")
foreach(part ${PARTS})
  file(READ ${part} text)
  file(APPEND ${OUT} "${text}")
endforeach()
