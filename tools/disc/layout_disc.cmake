# Lays out the sample disc: the disc menu with readme and licence, and in
# disk/ the installer beside everything it installs, listed in instlist.lst.
# Run with -DOUT=<program folder> -DSRC=<this folder> -DGAME=<the demo game's
# sources> -DMAKE_ASSETS=<its asset generator> -DSIGN=<qmtsign> -DKEYDIR=<folder
# of the sample update key>. The game comes from its sources, so nothing that
# playing left in the program folder reaches the disc.
set(DISC ${OUT}/disc)
set(DISK ${DISC}/disk)
file(REMOVE_RECURSE ${DISC})
file(MAKE_DIRECTORY ${DISK}/update/data)

file(COPY ${OUT}/start ${SRC}/readme.txt ${SRC}/license.html DESTINATION ${DISC})
file(COPY ${OUT}/setup ${OUT}/tessarin ${GAME}/emotion ${GAME}/help ${GAME}/savepath.ini
     ${SRC}/Version.ini DESTINATION ${DISK} PATTERN ".keep" EXCLUDE)
file(MAKE_DIRECTORY ${DISK}/system)
execute_process(COMMAND ${MAKE_ASSETS} ${DISK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_assets failed")
endif()
if(EXISTS ${OUT}/tessarin.png)
  file(COPY ${OUT}/tessarin.png DESTINATION ${DISK})
  # The menu's picture.
  configure_file(${OUT}/tessarin.png ${DISC}/start.png COPYONLY)
endif()
file(COPY ${OUT}/qmtupdate DESTINATION ${DISK}/update)
file(COPY ${SRC}/UPDATE.INI DESTINATION ${DISK}/update/data)

# The sample update key: made once per build folder; its public half ships.
if(NOT EXISTS ${KEYDIR}/private.pem)
  file(MAKE_DIRECTORY ${KEYDIR})
  execute_process(COMMAND ${SIGN} keygen ${KEYDIR}/private.pem ${KEYDIR}/update.pem
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qmtsign keygen failed")
  endif()
endif()
file(COPY ${KEYDIR}/update.pem DESTINATION ${DISK}/update/data)

# The install list names itself; setup copies its own file apart.
file(GLOB_RECURSE files RELATIVE ${DISK} ${DISK}/*)
list(REMOVE_ITEM files setup)
list(APPEND files instlist.lst)
list(SORT files)
set(text "")
foreach(f ${files})
  string(REPLACE "/" "\\" f "${f}")
  string(APPEND text "${f}\r\n")
endforeach()
file(WRITE ${DISK}/instlist.lst "${text}")
