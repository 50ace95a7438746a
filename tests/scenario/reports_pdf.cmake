# PDF copies of documents and reports (needs pdftotext, pdftoppm and pdffonts from poppler-utils).
tm_test(scenario_reports_pdf SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_pdf_test.cpp
        LIBS tm_documents tm_aging tm_masters)
