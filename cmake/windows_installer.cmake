cmake_minimum_required(VERSION 3.25)
# Builds OUT, the Windows installer of the release's folder FOLDER (the
# program folder with the guide and the licences), with makensis from
# packaging/windows/quorvel-demo.nsi: the folder's files but the drivers
# (which the script installs by rules of its own) are listed for it, to
# install, to uninstall, to check as not in use and to count, one by one.
#
#   cmake -D MAKENSIS=... -D SCRIPT=... -D FOLDER=... -D VERSION=... -D BITS=64|32 -D VENDOR=... -D ICON=... -D OUT=... -P windows_installer.cmake

# An empty FOLDER would be the file system's root.
if(NOT IS_DIRECTORY "${FOLDER}" OR FOLDER STREQUAL "" OR FOLDER STREQUAL "/")
    message(FATAL_ERROR "FOLDER, the program folder, is not a folder: \"${FOLDER}\"")
endif()
cmake_path(GET OUT PARENT_PATH work)
cmake_path(GET OUT FILENAME setup_name)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${FOLDER} ${FOLDER}/*)
list(REMOVE_ITEM files Driver.dll)
list(FILTER files EXCLUDE REGEX "^modbus/")
list(SORT files)
set(install "")
set(uninstall "")
set(in_use "")
set(sizes "")
set(folders "")
set(current "-")
foreach(file IN LISTS files)
    cmake_path(GET file PARENT_PATH folder)
    string(REPLACE "/" "\\" windows "${file}")
    if(NOT folder STREQUAL current)
        string(REPLACE "/" "\\" windows_folder "${folder}")
        if(folder STREQUAL "")
            string(APPEND install "SetOutPath \"$INSTDIR\"\n")
        else()
            string(APPEND install "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
            list(APPEND folders ${windows_folder})
        endif()
        set(current "${folder}")
    endif()
    string(APPEND install "File \"${FOLDER}/${file}\"\n")
    string(APPEND uninstall "Delete \"$INSTDIR\\${windows}\"\n")
    string(APPEND sizes "!insertmacro AddSize \"$INSTDIR\\${windows}\"\n")
    # The programs first: the one named is the one to close.
    if(file MATCHES "\\.exe$")
        string(PREPEND in_use "!insertmacro InUse \"${windows}\"\n")
    elseif(file MATCHES "\\.dll$")
        string(APPEND in_use "!insertmacro InUse \"${windows}\"\n")
    endif()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    string(APPEND uninstall "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
string(APPEND install "SetOutPath \"$INSTDIR\"\n")
file(WRITE ${work}/installer-files.nsh "${install}")
file(WRITE ${work}/installer-unfiles.nsh "${uninstall}")
file(WRITE ${work}/installer-in-use.nsh "${in_use}")
file(WRITE ${work}/installer-sizes.nsh "${sizes}")

execute_process(COMMAND ${MAKENSIS} -V2 -NOCD
        -DVERSION=${VERSION} -DVERSION4=${VERSION}.0 -DBITS=${BITS} "-DVENDOR=${VENDOR}"
        -DICON=${ICON} -DOUTFILE=${OUT} -DSETUPNAME=${setup_name} -DSOURCE=${FOLDER}
        -DFILES=${work}/installer-files.nsh -DUNFILES=${work}/installer-unfiles.nsh
        -DINUSE=${work}/installer-in-use.nsh -DSIZES=${work}/installer-sizes.nsh ${SCRIPT}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "makensis could not build ${OUT}")
endif()
