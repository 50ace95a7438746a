# The journal of the books on both backends: one document's history told by tillmora-journal and
# by its form; the journal and the books changed with SQL tools, and verify naming what changed.
tm_test(scenario_journal SOURCES ${CMAKE_CURRENT_LIST_DIR}/journal_history_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/journal_verify_test.cpp
        LIBS tm_shell PkgConfig::LIBPQ POSTGRES)
