# kav_add_subsystem_folders(): adds the subsystem folders below the current folder that exist,
# the same way for src/ and tests/: board and acquisition always, the rest unless only the
# acquisition side is built (the flight-data library then only when asked for), and the
# desktop program only with the GUI.
macro(kav_add_subsystem_folders)
  set(_kav_subsystems board acquisition)
  if(KAV_ACQUISITION_ONLY AND KAV_WITH_FLIGHTDATA)
    list(APPEND _kav_subsystems flightdata)
  endif()
  if(NOT KAV_ACQUISITION_ONLY)
    list(APPEND _kav_subsystems flightdata console)
    if(KAV_BUILD_GUI)
      list(APPEND _kav_subsystems gui)
    endif()
  endif()
  foreach(_kav_sub IN LISTS _kav_subsystems)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_kav_sub}/CMakeLists.txt)
      add_subdirectory(${_kav_sub})
    endif()
  endforeach()
endmacro()
