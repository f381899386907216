#ifndef VORN_PLATFORM_XML_LIBXML2_HANDLES_H_
#define VORN_PLATFORM_XML_LIBXML2_HANDLES_H_

// Owning handles for libxml2 objects: each frees its object however the
// scope is left.

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <memory>

namespace vorn {

namespace libxml2_detail {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};

// xmlFree is a function pointer libxml2 may swap, so it is read at free time.
inline void FreeXmlChar(xmlChar* p) { xmlFree(p); }

}  // namespace libxml2_detail

template <class T, void (*Free)(T*)>
using LibXml2Ptr = std::unique_ptr<T, libxml2_detail::Deleter<T, Free>>;

using XmlDocPtr = LibXml2Ptr<xmlDoc, xmlFreeDoc>;
// A node taken out of its document (or never put in one).
using XmlNodeOwner = LibXml2Ptr<xmlNode, xmlFreeNode>;
// A string libxml2 allocated for us (xmlNodeGetContent, xmlGetProp...).
using XmlCharPtr = LibXml2Ptr<xmlChar, libxml2_detail::FreeXmlChar>;
using XmlBufferOwner = LibXml2Ptr<xmlBuffer, xmlBufferFree>;
using XmlSchemaOwner = LibXml2Ptr<xmlSchema, xmlSchemaFree>;
using XmlSchemaParserCtxtOwner = LibXml2Ptr<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>;
using XmlSchemaValidCtxtOwner = LibXml2Ptr<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>;
using XmlXPathContextOwner = LibXml2Ptr<xmlXPathContext, xmlXPathFreeContext>;
using XmlXPathObjectOwner = LibXml2Ptr<xmlXPathObject, xmlXPathFreeObject>;

}  // namespace vorn

#endif  // VORN_PLATFORM_XML_LIBXML2_HANDLES_H_
