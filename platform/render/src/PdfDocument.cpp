// TPdfDocument: a cairo PDF surface written through our own stream so that a failed write keeps the
// system's reason, pages begun and ended on it, and a scratch canvas once it has failed.
#include "render/PdfDocument.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

// The file's writer for cairo: every byte, or the system's reason why not.
struct TPdfStream {
    static cairo_status_t Write(void* self, const unsigned char* data, unsigned int length);
};

TPdfDocument::TPdfDocument(const std::string& path, std::string title) : m_path(path) {
    // The first page's size is set again by BeginPage before anything is drawn on it.
    // Written through our own stream so that a failed write says the system's reason.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = path + ": " + std::system_category().message(errno);
        return;
    }
    m_surface = cairo_pdf_surface_create_for_stream(&TPdfStream::Write, this, kPaperA4Portrait.cx,
                                                    kPaperA4Portrait.cy);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        Fail("cannot create ", cairo_surface_status(m_surface));
        return;
    }
    if (!title.empty()) cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATOR, "znMOVRTANIK_PLUS");
}

TPdfDocument::~TPdfDocument() {
    Close();
    if (m_surface) cairo_surface_destroy(m_surface);
    if (m_fd >= 0) ::close(m_fd);
}

cairo_status_t TPdfStream::Write(void* self, const unsigned char* data, unsigned int length) {
    auto* doc = static_cast<TPdfDocument*>(self);
    while (length > 0) {
        const ssize_t n = ::write(doc->m_fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            doc->m_writeErrno = n < 0 ? errno : ENOSPC;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

void TPdfDocument::Fail(const char* what, int cairoStatus) {
    m_error = m_writeErrno != 0
                  ? m_path + ": " + std::system_category().message(m_writeErrno)
                  : what + m_path + ": " + cairo_status_to_string(static_cast<cairo_status_t>(cairoStatus));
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
        Fail("cannot write ", cairo_surface_status(m_surface));
    if (m_fd >= 0) {
        if (::close(m_fd) != 0 && Ok()) m_error = m_path + ": " + std::system_category().message(errno);
        m_fd = -1;
    }
    return Ok();
}
