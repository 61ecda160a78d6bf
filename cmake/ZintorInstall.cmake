# Installation: the shared library with its SONAME, the public headers, the
# zintor program (tools/), a CMake package, a pkg-config file and the Python
# module, which finds the library in the lib folder above it. The package
# files locate everything relative to themselves, so the tree can be installed
# under any prefix (cmake --install --prefix).
include(CMakePackageConfigHelpers)

set(ZINTOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZintorSdk)

set_target_properties(ZintorSdk_7200KV_NXR PROPERTIES EXPORT_NAME ZintorSdk)
install(TARGETS ZintorSdk_7200KV_NXR EXPORT ZintorSdkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/zintor DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ZintorSdkTargets NAMESPACE ZintorSdk:: DESTINATION ${ZINTOR_CMAKE_DIR})

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ZintorSdkConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ZintorSdkConfig.cmake INSTALL_DESTINATION ${ZINTOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZintorSdkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZintorSdkConfig.cmake ${CMAKE_BINARY_DIR}/ZintorSdkConfigVersion.cmake
  DESTINATION ${ZINTOR_CMAKE_DIR})

configure_file(${CMAKE_SOURCE_DIR}/cmake/zintor-sdk.pc.in ${CMAKE_BINARY_DIR}/zintor-sdk.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zintor-sdk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/zintor DESTINATION ${CMAKE_INSTALL_LIBDIR}/python3/dist-packages
  PATTERN __pycache__ EXCLUDE)
