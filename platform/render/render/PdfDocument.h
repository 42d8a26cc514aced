#pragma once
// A multi-page PDF file written through cairo. One canvas unit is one point (72 dpi).
#include <memory>
#include <string>

#include "render/CairoCanvas.h"

constexpr TSize kPaperA4Portrait{595, 842};
constexpr TSize kPaperA4Landscape{842, 595};

class TPdfDocument {
public:
    // Creates (or truncates) the file at `path`, private to its owner; check Ok() before painting.
    explicit TPdfDocument(const std::string& path, std::string title = {});
    ~TPdfDocument(); // closes the document when Close was not called
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    // Ends the current page, if any, and starts a page of `size` points; its canvas is valid until
    // the next BeginPage or Close.
    TCairoCanvas& BeginPage(TSize size = kPaperA4Portrait);
    // Pages begun so far.
    int PageCount() const { return m_pages; }
    // Ends the last page and writes the file out; false (with Error(): the path and the system's
    // reason, a full disk say) when it could not be written.
    bool Close();

private:
    void EndPage();
    void Fail(const char* what, int cairoStatus);
    friend struct TPdfStream;

    std::string m_path;
    std::string m_error;
    int m_fd{-1};
    int m_writeErrno{0}; // why the last write failed
    cairo_surface_t* m_surface{nullptr};
    cairo_t* m_cr{nullptr};
    std::unique_ptr<TCairoCanvas> m_canvas;
    int m_pages{0};
    bool m_closed{false};
};
