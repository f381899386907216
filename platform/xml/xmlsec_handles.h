#ifndef VORN_PLATFORM_XML_XMLSEC_HANDLES_H_
#define VORN_PLATFORM_XML_XMLSEC_HANDLES_H_

// Owning handles for xmlsec objects: each frees its object however the scope
// is left.

#include <xmlsec/keys.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>

#include <memory>

namespace vorn {

namespace xmlsec_detail {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};

}  // namespace xmlsec_detail

template <class T, void (*Free)(T*)>
using XmlSecPtr = std::unique_ptr<T, xmlsec_detail::Deleter<T, Free>>;

using XmlSecDSigCtxOwner = XmlSecPtr<xmlSecDSigCtx, xmlSecDSigCtxDestroy>;
using XmlSecKeyOwner = XmlSecPtr<xmlSecKey, xmlSecKeyDestroy>;
using XmlSecKeyDataOwner = XmlSecPtr<xmlSecKeyData, xmlSecKeyDataDestroy>;
using XmlSecKeysMngrOwner = XmlSecPtr<xmlSecKeysMngr, xmlSecKeysMngrDestroy>;

}  // namespace vorn

#endif  // VORN_PLATFORM_XML_XMLSEC_HANDLES_H_
