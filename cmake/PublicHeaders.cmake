# The public headers (cmake/PublicHeaders.txt) and every library header they include, directly or not:
# PRELIX10_PUBLIC_HEADERS and PRELIX10_INSTALLED_HEADERS, as paths under src/ ("prelix10/area/Name.hpp").
# The headers made at configure time (PRELIX10_GENERATED_HEADERS) are left out: they are installed from the
# build tree.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.txt prelix10_public_lines)
set(PRELIX10_PUBLIC_HEADERS)
foreach(line IN LISTS prelix10_public_lines)
  if(line MATCHES "^(prelix10/[^: ]+)")
    list(APPEND PRELIX10_PUBLIC_HEADERS ${CMAKE_MATCH_1})
  endif()
endforeach()
set(PRELIX10_INSTALLED_HEADERS)
set(prelix10_pending ${PRELIX10_PUBLIC_HEADERS})
while(prelix10_pending)
  list(POP_FRONT prelix10_pending header)
  if(header IN_LIST PRELIX10_INSTALLED_HEADERS)
    continue()
  endif()
  # A header made at configure time lies in the build tree and is installed from there.
  if(header IN_LIST PRELIX10_GENERATED_HEADERS)
    continue()
  endif()
  list(APPEND PRELIX10_INSTALLED_HEADERS ${header})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/src/${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"prelix10/")
  foreach(include IN LISTS includes)
    if(include MATCHES "\"(prelix10/[^\"]+)\"")
      list(APPEND prelix10_pending ${CMAKE_MATCH_1})
    endif()
  endforeach()
endwhile()
list(SORT PRELIX10_INSTALLED_HEADERS)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.txt)
