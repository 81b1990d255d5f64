kav_add_gtest(acquisition_settings_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
  LIBS kav_acquisition)
