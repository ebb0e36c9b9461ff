# Every folder named "tests" below ROOT becomes one GoogleTest program,
# test_<prefix>_<folder path>, linked against LIBS (plus the scene fixture when present)
# and labelled with its parent folder's name, so `ctest -L calibration` works.
function(arwk_add_test_dirs root prefix)
  set(libs ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${root}/*.cpp)
  list(FILTER test_sources INCLUDE REGEX "/tests/[^/]+\\.cpp$")
  set(dirs "")
  foreach(src IN LISTS test_sources)
    get_filename_component(dir ${src} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir IN LISTS dirs)
    get_filename_component(parent ${dir} DIRECTORY)
    get_filename_component(label ${parent} NAME)
    file(RELATIVE_PATH name ${root} ${parent})
    string(REPLACE "/" "_" name "${name}")
    if(name STREQUAL "")
      set(target test_${prefix})
    else()
      set(target test_${prefix}_${name})
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    add_executable(${target} ${srcs})
    target_link_libraries(${target} PRIVATE ${libs} GTest::gmock GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
    # Assertions stay on in tests: a read of a missing JSON key fails loudly, not as a stray read.
    target_compile_options(${target} PRIVATE -UNDEBUG)
    if(TARGET arwk_scene)
      target_link_libraries(${target} PRIVATE arwk_scene)
    endif()
    target_compile_definitions(${target} PRIVATE
      ARWK_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ARWK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ARWK_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
    # One value a property: a list here reaches the discovered tests split, and its second item is
    # lost. The documents folder goes through its own property, so no test writes to the user's.
    set(test_env "ARWK_DATA_DIR=${CMAKE_BINARY_DIR}/test-data")
    set(test_docs "ARWK_DOCUMENTS_DIR=set:${CMAKE_BINARY_DIR}/test-docs")
    # Tests with a real window share one display: one at a time, so that no other window lies
    # over the one a test clicks or reads.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-Real*:*.Real*"
      PROPERTIES LABELS "${label}" ENVIRONMENT "${test_env}"
      ENVIRONMENT_MODIFICATION "${test_docs}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "Real*:*.Real*"
      PROPERTIES LABELS "${label}" RESOURCE_LOCK "display" ENVIRONMENT "${test_env}"
      ENVIRONMENT_MODIFICATION "${test_docs}")
  endforeach()
endfunction()
