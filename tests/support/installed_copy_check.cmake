# Run by the installedCopy test: installs the build into WORK/prefix and makes a shop with the
# installed setup program.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
execute_process(COMMAND ${WORK}/prefix/bin/tillmora-setup ${WORK}/shop
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed tillmora-setup failed (${rc}): ${out}")
endif()
foreach(f PRMMST.DAT RP3PNTR.DAT RP3PORT.DAT POS.HLP)
  if(NOT EXISTS ${WORK}/shop/${f})
    message(FATAL_ERROR "the installed setup made no ${f}: ${out}")
  endif()
endforeach()
file(SIZE ${WORK}/shop/POS.HLP size)
if(size EQUAL 0)
  message(FATAL_ERROR "the installed help file is empty")
endif()
file(REMOVE_RECURSE ${WORK})
