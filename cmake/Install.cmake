# The libraries' install step and CMake package: a host project builds
# against the installed tree with
#   find_package(folvane REQUIRED)
#   target_link_libraries(host PRIVATE folvane::kslookup)
# Headers keep their folders under include/folvane, so a host includes them
# as the libraries do ("ksLookup/KyLookupComboBox.h").
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FOLVANE_INSTALL_LIBRARIES
    platform_rtl platform_db platform_win platform_odbc platform_sql table tablefiles export import runtime ksdatabase
    controls_core kslookup_core)
if(BUILD_GUI)
  list(APPEND FOLVANE_INSTALL_LIBRARIES platform_gui export_forms import_forms controls kslookup)
endif()
set(FOLVANE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/folvane)
set(FOLVANE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/folvane)

foreach(library IN LISTS FOLVANE_INSTALL_LIBRARIES)
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${FOLVANE_INSTALL_INCLUDEDIR}>)
endforeach()

install(TARGETS ${FOLVANE_INSTALL_LIBRARIES} EXPORT folvaneTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(folder platform table tablefiles export import runtime component controls ksLookup)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} DESTINATION ${FOLVANE_INSTALL_INCLUDEDIR}
          FILES_MATCHING PATTERN "*.h" PATTERN "*.inc")
endforeach()
install(EXPORT folvaneTargets NAMESPACE folvane:: DESTINATION ${FOLVANE_PACKAGE_DIR})

set(FOLVANE_PACKAGE_GUI ${BUILD_GUI})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/folvaneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/folvaneConfig.cmake INSTALL_DESTINATION ${FOLVANE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/folvaneConfigVersion.cmake VERSION 1.0
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/folvaneConfig.cmake ${PROJECT_BINARY_DIR}/folvaneConfigVersion.cmake
        DESTINATION ${FOLVANE_PACKAGE_DIR})
