# Run by CTest with cmake -P: builds the floor probes (tests/CMakeLists.txt)
# in the build tree BUILD. Every "beside" probe, which includes a header of
# its own floor and of the floor below, must compile; every "upward" probe,
# which includes a header of the floor above it, must fail to, and for the
# reason that the header is not found.
#   cmake -DBUILD=DIR -DBESIDE="a;b" -DUPWARD="c;d" -P upward_include_test.cmake
set(failed 0)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${BESIDE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message("FAIL: the probes of allowed includes did not compile:\n${out}")
  math(EXPR failed "${failed} + 1")
endif()
foreach(probe IN LISTS UPWARD)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${probe}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    message("FAIL: ${probe}: an include of the floor above compiled")
    math(EXPR failed "${failed} + 1")
  elseif(NOT out MATCHES "No such file or directory")
    message("FAIL: ${probe}: failed, but not for a header not found:\n${out}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
list(LENGTH UPWARD upward_count)
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} failed")
endif()
message("the allowed includes compile; ${upward_count} upward includes do not")
