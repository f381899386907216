#ifndef VORN_PLATFORM_XML_LIBXML2_HANDLES_H_
#define VORN_PLATFORM_XML_LIBXML2_HANDLES_H_

// Owning handles for libxml2 objects: each frees its object however the
// scope is left.

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include "platform/base/owned_handle.h"

namespace vorn {

namespace libxml2_detail {

// xmlFree is a function pointer libxml2 may swap, so it is read at free time.
inline void FreeXmlChar(xmlChar* p) { xmlFree(p); }

}  // namespace libxml2_detail

using XmlDocPtr = OwnedHandle<xmlDoc, xmlFreeDoc>;
// A node taken out of its document (or never put in one).
using XmlNodeOwner = OwnedHandle<xmlNode, xmlFreeNode>;
// A string libxml2 allocated for us (xmlNodeGetContent, xmlGetProp...).
using XmlCharPtr = OwnedHandle<xmlChar, libxml2_detail::FreeXmlChar>;
using XmlBufferOwner = OwnedHandle<xmlBuffer, xmlBufferFree>;
using XmlSchemaOwner = OwnedHandle<xmlSchema, xmlSchemaFree>;
using XmlSchemaParserCtxtOwner = OwnedHandle<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>;
using XmlSchemaValidCtxtOwner = OwnedHandle<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>;
using XmlXPathContextOwner = OwnedHandle<xmlXPathContext, xmlXPathFreeContext>;
using XmlXPathObjectOwner = OwnedHandle<xmlXPathObject, xmlXPathFreeObject>;

}  // namespace vorn

#endif  // VORN_PLATFORM_XML_LIBXML2_HANDLES_H_
