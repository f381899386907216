#ifndef VORN_PLATFORM_XML_XMLSEC_HANDLES_H_
#define VORN_PLATFORM_XML_XMLSEC_HANDLES_H_

// Owning handles for xmlsec objects: each frees its object however the scope
// is left.

// xmlsec.h first: the other xmlsec headers rely on its types.
#include <xmlsec/xmlsec.h>

#include <xmlsec/keys.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>

#include "platform/base/owned_handle.h"

namespace vorn {

using XmlSecDSigCtxOwner = OwnedHandle<xmlSecDSigCtx, xmlSecDSigCtxDestroy>;
using XmlSecKeyOwner = OwnedHandle<xmlSecKey, xmlSecKeyDestroy>;
using XmlSecKeyDataOwner = OwnedHandle<xmlSecKeyData, xmlSecKeyDataDestroy>;
using XmlSecKeysMngrOwner = OwnedHandle<xmlSecKeysMngr, xmlSecKeysMngrDestroy>;

}  // namespace vorn

#endif  // VORN_PLATFORM_XML_XMLSEC_HANDLES_H_
