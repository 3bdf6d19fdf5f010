# Checks that drospikr.exe carries what Explorer and Windows read of it: an icon and its group,
# the version information and the manifest, each a resource of the type Windows looks for,
# with the version, the product and the manifest's settings inside.
#   cmake -DOBJDUMP=... -DEXE=drospikr.exe -DVERSION=1.2.3 -P windows_resources.cmake
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump -p ${EXE} failed")
endif()
string(REGEX MATCH "The .rsrc Resource Directory section:.*" resources "${dump}")
# The resource types: 3 an icon, 14 its group, 16 the version information, 24 the manifest.
foreach(type 000003 00000e 000010 000018)
  if(NOT resources MATCHES "\n0[0-9a-f][0-9a-f]   Entry: ID: 0x${type},")
    message(FATAL_ERROR "${EXE} holds no resource of type 0x${type}")
  endif()
endforeach()
file(STRINGS ${EXE} manifest REGEX "longPathAware|activeCodePage|supportedOS")
foreach(needle "<longPathAware[^>]*>true</longPathAware>" "<activeCodePage[^>]*>UTF-8<"
               "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"")
  if(NOT manifest MATCHES "${needle}")
    message(FATAL_ERROR "${EXE}'s manifest lacks ${needle}")
  endif()
endforeach()
string(REPLACE "." "\\." version "${VERSION}")
file(STRINGS ${EXE} wide ENCODING UTF-16LE
  REGEX "^(ProductName|ProductVersion|FileDescription|LegalCopyright|${version}|Copyright .*)$")
string(JOIN "|" wide ${wide})
foreach(needle "ProductName" "ProductVersion" "FileDescription" "LegalCopyright"
               "\\|${version}\\|" "Copyright [^|]*drospikr developers")
  if(NOT wide MATCHES "${needle}")
    message(FATAL_ERROR "${EXE}'s version information lacks ${needle}")
  endif()
endforeach()
message(STATUS "${EXE}: icon, version information and manifest are there")
