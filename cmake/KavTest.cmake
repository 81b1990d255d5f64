find_package(GTest REQUIRED)

# kav_add_gtest(<name> SOURCES ... [LIBS ...] [RESOURCE_LOCK <lock>] [GUI])
# One CTest test per executable. Every test gets its own program folder (KAV2_APPDIR) and its
# own drive C: (KAV2_DRIVE_C), so tests never touch the user's home folder.
function(kav_add_gtest name)
  cmake_parse_arguments(ARG "GUI" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kav_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(env_root ${CMAKE_BINARY_DIR}/testenv/${name})
  add_test(NAME ${name} COMMAND ${name})
  set(env
    "KAV2_APPDIR=${env_root}/app/"
    "KAV2_DRIVE_C=${env_root}/c"
    "KAV_TEST_ROOT=${env_root}"
    "KAV_TEST_TIME_FACTOR=${KAV_TEST_TIME_FACTOR}"
    "KAV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "KAV_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(ARG_GUI)
    if(NOT DEFINED ENV{QT_QPA_PLATFORM})
      list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    if(NOT DEFINED ENV{XDG_RUNTIME_DIR})
      list(APPEND env "XDG_RUNTIME_DIR=${env_root}/xdg-runtime")
    endif()
    if(NOT DEFINED ENV{XDG_CONFIG_HOME})
      list(APPEND env "XDG_CONFIG_HOME=${env_root}/xdg-config")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" SKIP_RETURN_CODE 77)
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  # The folders are made afresh before each run by the test support's main.
endfunction()
