# install_check.cmake - installs a build under a scratch prefix and checks that the
# installed hsum runs and that its manual page stands where man looks for it.
#
#   cmake -DBUILD_DIR=<build folder> -DPREFIX=<scratch folder> -P cmake/install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(program "${PREFIX}/bin/hsum")
set(manual "${PREFIX}/share/man/man1/hsum.1")
foreach(path "${program}" "${manual}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# run(<output variable> <arguments>...): runs the installed hsum in the prefix,
# which holds no file of its own, and fails unless it exits with 0.
function(run output)
  execute_process(COMMAND "${program}" ${ARGN} WORKING_DIRECTORY "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "hsum ${ARGN} exited with ${result}:\n${text}${errors}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

run(text --version)
if(NOT text MATCHES "Hulmer HSUM R[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "hsum --version printed no version line:\n${text}")
endif()

# The installed program hashes the installed manual page; CMake's own MD5 is the
# reference.
file(MD5 "${manual}" expected)
run(text "${manual}")
if(NOT text MATCHES "MD5: ${expected}")
  message(FATAL_ERROR "hsum gave no MD5 line with ${expected}:\n${text}")
endif()
