# zyd_add_library(NAME source...): one of the project's libraries, static or, with
# ZYD_SHARED_LIBS, shared. A shared one gets no <name>_EXPORTS definition: nothing exports
# by macro (every symbol is visible), and its objects compile exactly as a static
# library's. With ZYD_PCH it compiles over the precompiled headers of zyd_pch.
function(zyd_add_library name)
  if(ZYD_SHARED_LIBS)
    add_library(${name} SHARED ${ARGN})
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${ARGN})
  endif()
  if(ZYD_PCH)
    target_precompile_headers(${name} REUSE_FROM zyd_pch)
  endif()
endfunction()

# The standard library's and Qt's headers that most of the project's sources include: the
# libraries' precompiled header, and the tests' with the test framework beside them.
set(ZYD_PCH_HEADERS <algorithm> <array> <atomic> <functional> <memory> <mutex> <optional>
  <vector> <QAction> <QApplication> <QByteArray> <QComboBox> <QDateTime> <QDir> <QFile>
  <QFileInfo> <QHash> <QLabel> <QList> <QMenu> <QObject> <QPointer> <QString> <QStringList>
  <QTimer> <QUrl> <QWidget>)

# zyd_precompile_headers(TARGET header...): TARGET compiles HEADERS once as its
# precompiled header, for itself and for the targets that reuse it. Clang writes it
# without time stamps, so that the compiler cache can hand it to a fresh checkout at the
# same path.
function(zyd_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# zyd_library(NAME DIRS dir... LINKS ... [EXCLUDE path...]): one library per
# subsystem, made of every source below the given folders (new files are picked up at the
# next build) except the files and folders named in EXCLUDE (paths relative to the source
# root, such as an executable's own main or a sub-library's folder).
function(zyd_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${excluded})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${excluded}/")
  endforeach()
  if(sources)
    zyd_add_library(${name} ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  else()
    # A subsystem without sources yet is an interface library, so its users still link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# zyd_tests(DIR LINKS ... [EXCLUDE dir...]): every *_test.cpp below DIR, except below the
# EXCLUDE folders (paths relative to the source root, such as a sub-folder whose programs
# link more), is one test executable.
# *_xvfb_test.cpp needs a window manager: it runs on a virtual X server with openbox
# (scripts/xvfb-test) and carries the label "xvfb". *_gallery_test.cpp saves screenshots
# for people into build/gallery/, compared by nothing; label "gallery".
function(zyd_tests dir)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${excluded}/")
  endforeach()
  foreach(src IN LISTS found)
    get_filename_component(base ${src} NAME_WE)
    add_executable(${base} ${src})
    target_link_libraries(${base} PRIVATE zyd_test_support ${ARG_LINKS})
    if(ZYD_PCH)
      target_precompile_headers(${base} REUSE_FROM zyd_test_support)
    endif()
    # Only a test that declares its own QObject classes needs moc's pass.
    file(STRINGS ${src} moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(NOT moc_lines)
      set_target_properties(${base} PROPERTIES AUTOMOC OFF)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen" "ZYD_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
    set(labels)
    if(base MATCHES "_xvfb_test$")
      add_test(NAME ${base} COMMAND ${CMAKE_SOURCE_DIR}/scripts/xvfb-test $<TARGET_FILE:${base}>)
      set(env "QT_QPA_PLATFORM=xcb" "ZYD_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
      list(APPEND labels xvfb)
    else()
      add_test(NAME ${base} COMMAND ${base})
    endif()
    if(base MATCHES "_gallery_test$")
      list(APPEND env "ZYD_GALLERY_DIR=${CMAKE_BINARY_DIR}/gallery")
      list(APPEND labels gallery)
    endif()
    set_tests_properties(${base} PROPERTIES TIMEOUT 300 ENVIRONMENT "${env}")
    if(labels)
      set_tests_properties(${base} PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endfunction()
