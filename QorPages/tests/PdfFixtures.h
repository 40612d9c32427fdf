#pragma once

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>

namespace qor::test {

// A one-page document built in memory: a content stream over a media box, an
// 8×8 gray image as /Im0 and an empty form as /Fm0.
struct OnePage {
    std::shared_ptr<QPDF> pdf = std::make_shared<QPDF>();
    QPDFPageObjectHelper page{QPDFObjectHandle::newNull()};

    explicit OnePage(const std::string& content, const std::string& mediaBox = "[0 0 612 792]", int rotate = 0) {
        pdf->setSuppressWarnings(true);
        pdf->emptyPDF();
        auto image = QPDFObjectHandle::newStream(pdf.get(), std::string(64, '\x80'));
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
        auto form = QPDFObjectHandle::newStream(pdf.get(), "");
        form.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>"));
        auto resources = QPDFObjectHandle::parse("<< /XObject << >> /Font << /F1 << /Type /Font /Subtype /Type1 "
                                                 "/BaseFont /Helvetica >> >> >>");
        resources.getKey("/XObject").replaceKey("/Im0", image);
        resources.getKey("/XObject").replaceKey("/Fm0", form);
        auto dict = QPDFObjectHandle::parse("<< /Type /Page >>");
        dict.replaceKey("/MediaBox", QPDFObjectHandle::parse(mediaBox));
        dict.replaceKey("/Resources", resources);
        dict.replaceKey("/Contents", QPDFObjectHandle::newStream(pdf.get(), content));
        if (rotate) dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
        QPDFPageDocumentHelper(*pdf).addPage(QPDFPageObjectHelper(pdf->makeIndirectObject(dict)), false);
        page = QPDFPageDocumentHelper(*pdf).getAllPages().front();
    }

    // A page whose only form draws itself, for ever.
    static OnePage selfDrawingForm() {
        OnePage doc("q /Fm0 Do Q");
        auto form = doc.page.getAttribute("/Resources", false).getKey("/XObject").getKey("/Fm0");
        form.replaceStreamData("/Fm0 Do", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        form.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
        form.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Fm0", form);
        return doc;
    }

    // A page whose content starts with `start` and then runs `operators` over and over, in one
    // flate stream that inflates to about `inflated` bytes: a small file with a huge content stream.
    static OnePage inflating(const std::string& start, const std::string& operators, std::size_t inflated) {
        OnePage doc("");
        Pl_Buffer deflated("deflated");
        Pl_Flate flate("deflate", &deflated, Pl_Flate::a_deflate);
        flate.writeString(start);
        std::string chunk;
        while (chunk.size() < (1 << 20)) chunk += operators;
        for (std::size_t written = start.size(); written < inflated; written += chunk.size()) flate.writeString(chunk);
        flate.finish();
        doc.takeContent(deflated);
        return doc;
    }

    // A page whose content is in one flate stream.
    static OnePage deflated(const std::string& content) {
        OnePage doc("");
        Pl_Buffer deflated("deflated");
        Pl_Flate flate("deflate", &deflated, Pl_Flate::a_deflate);
        flate.writeString(content);
        flate.finish();
        doc.takeContent(deflated);
        return doc;
    }

    // Makes the page's content the flate stream `deflated` holds.
    void takeContent(Pl_Buffer& deflated) {
        auto data = deflated.getBufferSharedPointer();
        page.getObjectHandle()
            .getKey("/Contents")
            .replaceStreamData(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                               QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    }

    std::string bytes() {
        QPDFWriter writer(*pdf);
        writer.setOutputMemory();
        // Streams keep their encoding: a huge one is not inflated again to be written.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
    }
};

} // namespace qor::test
