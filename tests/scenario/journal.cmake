# The journal of the books: one document's history told by tillmora-journal and by its form, on
# both backends.
tm_test(scenario_journal SOURCES ${CMAKE_CURRENT_LIST_DIR}/journal_history_test.cpp
        LIBS tm_shell PkgConfig::LIBPQ POSTGRES)
