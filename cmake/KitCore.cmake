# Which files of the kits belong to their core (liblumokits-core.so), for
# CMakeLists.txt, which builds the two libraries, and for
# cmake/CheckLayers.cmake, which keeps the core from including the rest.
#
# LUMO_KIT_CORE holds regular expressions of paths relative to kits/ that
# are in the core; LUMO_KIT_NOT_CORE those taken back out of it.

function(lumo_kit_file_in_core path out)
  set(in_core FALSE)
  foreach(pattern ${LUMO_KIT_CORE})
    if(path MATCHES "${pattern}")
      set(in_core TRUE)
    endif()
  endforeach()
  foreach(pattern ${LUMO_KIT_NOT_CORE})
    if(path MATCHES "${pattern}")
      set(in_core FALSE)
    endif()
  endforeach()
  set(${out} ${in_core} PARENT_SCOPE)
endfunction()
