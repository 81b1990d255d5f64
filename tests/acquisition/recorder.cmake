# The raw-data recorder, the engine of the program, the settings' copies into both, and the
# recording of whole flights from the simulated board.
add_library(kav_recorder_testsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/KrdTestParser.cpp)
target_link_libraries(kav_recorder_testsupport PUBLIC kav_testsupport)

kav_add_gtest(acquisition_rawdata_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RawDataTest.cpp
  LIBS kav_acquisition kav_recorder_testsupport)

kav_add_gtest(acquisition_kav2w_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KAV2WTest.cpp
  LIBS kav_acquisition kav_recorder_testsupport)

# Whole flights from the simulated board. Where the flight-data reader is built, the flights are
# read back by it as well, and a recording cut short by the end of its process is repaired.
add_library(kav_recording_testsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/RecordingSupport.cpp)
target_link_libraries(kav_recording_testsupport PUBLIC kav_acquisition kav_recorder_testsupport
  kav_board_testsupport)
kav_add_gtest(acquisition_recording_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingTest.cpp
  LIBS kav_recording_testsupport
  RESOURCE_LOCK board)
if(TARGET kav_flightdata)
  target_link_libraries(acquisition_recording_test PRIVATE kav_flightdata)
  target_compile_definitions(acquisition_recording_test PRIVATE KAV_WITH_READER=1)
  kav_add_gtest(acquisition_recording_crash_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingCrashTest.cpp
    LIBS kav_recording_testsupport kav_flightdata
    RESOURCE_LOCK board)
endif()

# A short flight recorded from the simulated board as the desktop program records one, for the
# run command: kav_record_flight <data folder> [seconds]. Its program folder and drive C: are
# folders of the build folder.
add_executable(kav_record_flight ${CMAKE_CURRENT_LIST_DIR}/RecordFlightTool.cpp)
target_link_libraries(kav_record_flight PRIVATE kav_recording_testsupport)
target_compile_definitions(kav_record_flight PRIVATE KAV_RECORD_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(kav_record_flight kav_default_scenario)
set_target_properties(kav_record_flight PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
