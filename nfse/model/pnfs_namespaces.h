#ifndef VORN_NFSE_MODEL_PNFS_NAMESPACES_H_
#define VORN_NFSE_MODEL_PNFS_NAMESPACES_H_

#include <string_view>

namespace vorn {

// Namespaces and hosts the requests name by their role.

// W3C namespaces.
inline constexpr std::string_view kNamespaceXmlSchema = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kNamespaceXmlSchemaInstance =
    "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kNamespaceXmlDSig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view kNamespaceSoapEncoding =
    "http://schemas.xmlsoap.org/soap/encoding/";

// Namespace of the national ABRASF schema. Some ABRASF 2 providers declare it
// on their declaration group, and answers carry it as a default namespace
// that the answer clean-up removes.
inline constexpr std::string_view kNamespaceAbrasfNacional = "http://www.abrasf.org.br/nfse.xsd";
// The same written with one slash after "http:", as DSFSJC's cancellation
// declares it.
inline constexpr std::string_view kNamespaceAbrasfNacionalBarraUnica =
    "http:/www.abrasf.org.br/nfse.xsd";
// Namespace of the ABRASF 1 schema.
inline constexpr std::string_view kNamespaceAbrasfV1 =
    "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
// ISSNET's complex-types namespace.
inline constexpr std::string_view kNamespaceIssNetTiposComplexos =
    "http://www.issnetonline.com.br/webserviceabrasf/vsd/tipos_complexos.xsd";

// Providers' own namespaces, schema locations and hosts, as their schemas
// and services publish them.

// ISSDSF's local namespaces and schema folder (the folder ends in "/": the
// schema file name follows it).
inline constexpr std::string_view kNamespaceIssDSFTipos = "http://localhost:8080/WsNFe2/tp";
inline constexpr std::string_view kNamespaceIssDSFLote = "http://localhost:8080/WsNFe2/lote";
inline constexpr std::string_view kPastaSchemasIssDSF = "http://localhost:8080/WsNFe2/xsd/";
// CTA runs the DSF lot layout under the same local names.
inline constexpr std::string_view kNamespaceCTALote = kNamespaceIssDSFLote;
inline constexpr std::string_view kNamespaceCTATipos = kNamespaceIssDSFTipos;
inline constexpr std::string_view kPastaSchemasCTA = kPastaSchemasIssDSF;
inline constexpr std::string_view kNamespaceNFSeBrasilRps =
    "http://www.nfsebrasil.net.br/nfse/rps/xsd/rps.xsd";
inline constexpr std::string_view kNamespaceEquiplano = "http://www.equiplano.com.br/esnfs";
inline constexpr std::string_view kNamespaceEquiplanoServico = "http://www.equiplano.com.br/enfs";
inline constexpr std::string_view kNamespaceSP = "http://www.prefeitura.sp.gov.br/nfe";
inline constexpr std::string_view kNamespaceNotaBlu = "http://nfse.blumenau.sc.gov.br";
inline constexpr std::string_view kNamespaceIssNetCancelamento =
    "http://www.issnetonline.com.br/webserviceabrasf/vsd/servico_cancelar_nfse_envio.xsd";
inline constexpr std::string_view kNamespaceIssNetTiposSimples =
    "http://www.issnetonline.com.br/webserviceabrasf/vsd/tipos_simples.xsd";
// GINFES takes its version 2 cancellation beside the version 3 lots.
inline constexpr std::string_view kNamespaceGinfesCancelamento =
    "http://www.ginfes.com.br/servico_cancelar_nfse_envio";
inline constexpr std::string_view kNamespaceGinfesTipos = "http://www.ginfes.com.br/tipos";
// Recife's own location of its version 1 schema.
inline constexpr std::string_view kSchemaLocationRecifeV1 =
    "http://nfse.recife.pe.gov.br/WSNacional/XSD/1/nfse_recife_v01.xsd";
// Host names, without a scheme: they are replaced inside addresses and
// namespaces.
inline constexpr std::string_view kHostTinusProducao = "www.tinus.com.br";
inline constexpr std::string_view kHostTinusHomologacao = "www2.tinus.com.br";
// The default namespace host of the platform Tinus's services run on.
inline constexpr std::string_view kHostGenerico = "tempuri.org";
// e-Receita's hosts with their scheme, as its SOAP actions carry them.
inline constexpr std::string_view kHostEReceitaProducao = "https://www.ereceita.net.br";
inline constexpr std::string_view kHostEReceitaHomologacao = "https://www3.ereceita.net.br";

// A value left empty would send a request with an empty namespace or a
// rewrite that replaces nothing.
static_assert(!kNamespaceIssDSFTipos.empty() && !kNamespaceIssDSFLote.empty() &&
              !kPastaSchemasIssDSF.empty() && !kNamespaceCTALote.empty() &&
              !kNamespaceCTATipos.empty() && !kPastaSchemasCTA.empty() &&
              !kNamespaceNFSeBrasilRps.empty() && !kNamespaceEquiplano.empty() &&
              !kNamespaceEquiplanoServico.empty() && !kNamespaceSP.empty() &&
              !kNamespaceNotaBlu.empty() && !kNamespaceIssNetCancelamento.empty() &&
              !kNamespaceIssNetTiposSimples.empty() && !kNamespaceGinfesCancelamento.empty() &&
              !kNamespaceGinfesTipos.empty() && !kSchemaLocationRecifeV1.empty() &&
              !kHostTinusProducao.empty() && !kHostTinusHomologacao.empty() &&
              !kHostGenerico.empty() && !kHostEReceitaProducao.empty() &&
              !kHostEReceitaHomologacao.empty());

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_NAMESPACES_H_
