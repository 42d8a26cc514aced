#include "render/PdfDocument.h"

#include <cairo-pdf.h>
#include <cairo.h>

TPdfDocument::TPdfDocument(const std::string& path, std::string title) : m_path(path) {
    // The first page's size is set again by BeginPage before anything is drawn on it.
    m_surface = cairo_pdf_surface_create(path.c_str(), kPaperA4Portrait.cx, kPaperA4Portrait.cy);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        m_error = std::string("cannot create ") + path + ": " +
                  cairo_status_to_string(cairo_surface_status(m_surface));
        return;
    }
    if (!title.empty()) cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATOR, "znMOVRTANIK_PLUS");
}

TPdfDocument::~TPdfDocument() {
    Close();
    if (m_surface) cairo_surface_destroy(m_surface);
}

void TPdfDocument::EndPage() {
    if (!m_canvas) return;
    m_canvas.reset();
    cairo_show_page(m_cr);
    cairo_destroy(m_cr);
    m_cr = nullptr;
}

TCairoCanvas& TPdfDocument::BeginPage(TSize size) {
    EndPage();
    if (m_surface && !m_closed && Ok()) cairo_pdf_surface_set_size(m_surface, size.cx, size.cy);
    // A failed or closed document still hands out a canvas (on a scratch surface) so that painting
    // code needs no checks of its own; the failure is reported by Ok() and Close().
    cairo_surface_t* target =
        m_surface && !m_closed && Ok() ? m_surface : cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    m_cr = cairo_create(target);
    if (target != m_surface) cairo_surface_destroy(target);
    m_canvas = std::make_unique<TCairoCanvas>(m_cr, size, TCairoTarget::Print);
    ++m_pages;
    return *m_canvas;
}

bool TPdfDocument::Close() {
    if (m_closed) return Ok();
    EndPage();
    m_closed = true;
    if (!m_surface) return Ok();
    cairo_surface_finish(m_surface);
    if (Ok() && cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS)
        m_error = std::string("cannot write ") + m_path + ": " +
                  cairo_status_to_string(cairo_surface_status(m_surface));
    return Ok();
}
