# Installs the built libraries into a folder of their own, builds the host
# project against that tree alone and runs it (STEP=build), then drives its
# form on a display (STEP=drive, after the build step).
#   cmake -DSTEP=build -DBUILD=<build tree> -DWORK=<scratch folder> -DSOURCE=<this folder>
#         -DCXX=<compiler> -DCC=<compiler> -DGENERATOR=<generator> -P run.cmake
#   cmake -DSTEP=drive -DWORK=<scratch folder> -DSOURCE=<this folder>
#         -DARTEFACTS=<folder for the pictures> -P run.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}")
  endif()
endfunction()
if(STEP STREQUAL "build")
  file(REMOVE_RECURSE ${WORK})
  run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
  run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/host -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${WORK}/prefix
      -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
  run(${CMAKE_COMMAND} --build ${WORK}/host)
  run(${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK}/host/host)
  return()
endif()

# The form as a user drives it, where the display, window manager, mouse
# and keys, SQLite and its ODBC driver are to be had.
find_program(XVFB_RUN xvfb-run)
find_program(OPENBOX openbox)
find_program(XDOTOOL xdotool)
find_program(SQLITE3 sqlite3)
# The system Python, which has PIL for the pictures.
find_program(PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
execute_process(COMMAND odbcinst -q -d OUTPUT_VARIABLE drivers ERROR_QUIET)
if(XVFB_RUN AND OPENBOX AND XDOTOOL AND SQLITE3 AND PYTHON3 AND drivers MATCHES "\\[SQLite3\\]")
  run(${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb
      ${PYTHON3} ${SOURCE}/drive_host.py ${WORK}/host/host ${ARTEFACTS})
else()
  message(WARNING "The host's form was not driven: it needs xvfb-run, openbox, xdotool, sqlite3, python3 "
                  "and SQLite's ODBC driver")
endif()
