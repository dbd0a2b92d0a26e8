# pw_component(name DIRS dir... [EXCLUDE dir-or-file...] [DEPS target...])
# A static library of every .cpp below DIRS (minus EXCLUDE), with the project
# root on its include path. A folder that holds no source yet gives an
# interface library, so later steps can fill folders without touching this file.
function(pw_component name)
  cmake_parse_arguments(PW "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS PW_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS PW_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}(/|$)")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    target_link_libraries(${name} PUBLIC ${PW_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${PW_DEPS})
  endif()
endfunction()

# Copies Resource/ and links tessdata/ beside the programs in a folder.
function(pw_stage_runtime dest)
  file(MAKE_DIRECTORY ${dest})
  file(COPY ${PROJECT_SOURCE_DIR}/Resource DESTINATION ${dest})
  if(EXISTS /usr/share/tesseract-ocr/5/tessdata AND NOT EXISTS ${dest}/tessdata)
    file(CREATE_LINK /usr/share/tesseract-ocr/5/tessdata ${dest}/tessdata SYMBOLIC)
  endif()
endfunction()

# pw_test(name DIRS dir... DEPS target... [OFFICE_SUITE test...]): one GoogleTest
# executable per area. OFFICE_SUITE names its tests (Suite.Test) that start the
# office suite: CTest runs them one at a time, each holding the suite's lock
# (`ctest -L office_suite` runs them alone), and tells every test of the
# executable whether it holds it (tests/support/OfficeSuite.h), so that a test
# that starts the suite unlisted fails and says so.
function(pw_test name)
  cmake_parse_arguments(PW "" "" "DIRS;EXCLUDE;DEPS;ENV;OFFICE_SUITE" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS PW_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS PW_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${PW_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PW_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
  include(GoogleTest)
  set(environment OMP_THREAD_LIMIT=1 ${PW_ENV})
  if(NOT PW_OFFICE_SUITE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "${environment}")
    return()
  endif()
  list(JOIN PW_OFFICE_SUITE ":" office)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${office}"
    PROPERTIES ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION PW_OFFICE_SUITE_TURN=set:0)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${office}"
    PROPERTIES ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION PW_OFFICE_SUITE_TURN=set:1
               RESOURCE_LOCK office_suite LABELS office_suite)
endfunction()
