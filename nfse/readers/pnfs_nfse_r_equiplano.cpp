// The Equiplano readers: the RPS as its writer lays it out (plus the
// provider group), and the invoice in its "nfse" and older "nfs" forms.

#include <string>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/text.h"
#include "tables/item_servico.h"

namespace vorn {

namespace {

// Trimmed, left-filled with "0" to two characters, cut to the first two.
std::string DoisDigitos(std::string_view texto) {
  // For example, " 7" gives "07", an empty text gives "00", and "123" gives "12".
  return Utf8Left(Utf8PadLeft(Trim(texto), 2, '0'), 2);
}

}  // namespace

// The top-level tags are read from whatever group the caller made current; no level-1 group is
// extracted here.
bool TNFSeR::LerRpsEquiplano() {
  TNFSe& nfse = NFSe();
  TValores& v = nfse.Servico.Valores;

  nfse.IdentificacaoRps.Numero = LerTexto("nrRps");
  nfse.IdentificacaoRps.Serie = LerTexto("nrEmissorRps");
  nfse.DataEmissao = LerDataHora("dtEmissaoNfs");
  nfse.DataEmissaoRps = LerData("dtEmissaoRps");
  nfse.NaturezaOperacao = Converter(TextoParaNaturezaOperacao, LerTexto("NaturezaOperacao"));
  v.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("isIssRetido"));
  v.ValorLiquidoNfse = LerDecimal("vlLiquidoRps");

  // The provider group is read only when present. Without it, the provider fields keep their
  // previous values.
  if (Extrair(2, "prestadorServico")) {
    TDadosPrestador& p = nfse.PrestadorServico;
    p.RazaoSocial = LerTexto("nmPrestador");
    p.IdentificacaoPrestador.Cnpj = LerTexto("nrDocumento");
    p.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("nrInscricaoMunicipal");
    p.Endereco.Endereco = LerTexto("dsEndereco");
    p.Endereco.Numero = LerTexto("nrEndereco");
    p.Endereco.xPais = LerTexto("nmPais");
    p.Endereco.xMunicipio = LerTexto("nmCidade");
    p.Endereco.Bairro = LerTexto("nmBairro");
    p.Endereco.UF = LerTexto("nmUf");
    p.Endereco.CEP = LerTexto("nrCep");
  }

  if (Extrair(2, "tomador")) {
    TDadosTomador& t = nfse.Tomador;
    // A copy of the taker group is needed because extracting "documento" makes that sub-group
    // current, while the remaining taker tags sit beside it rather than inside it.
    const std::string grupo(Leitor().Grupo());
    if (Extrair(3, "documento")) t.IdentificacaoTomador.CpfCnpj = LerTexto("nrDocumento");
    Leitor().SetGrupo(grupo);
    t.IdentificacaoTomador.DocTomadorEstrangeiro = LerTexto("dsDocumentoEstrangeiro");
    t.IdentificacaoTomador.InscricaoEstadual = LerTexto("nrInscricaoEstadual");
    t.RazaoSocial = LerTexto("nmTomador");
    t.Endereco.Endereco = LerTexto("dsEndereco");
    t.Endereco.Numero = LerTexto("nrEndereco");
    t.Endereco.Complemento = LerTexto("dsComplemento");
    t.Endereco.Bairro = LerTexto("nmBairro");
    t.Endereco.CodigoMunicipio = LerTexto("nrCidadeIbge");
    t.Endereco.UF = LerTexto("nmUf");
    t.Endereco.xPais = LerTexto("nmPais");
    t.Endereco.CEP = LerTexto("nrCep");
    t.Contato.Telefone = LerTexto("nrTelefone");
    t.Contato.Email = LerTexto("dsEmail");
  }

  // Only the first service block is read: every block carries the same
  // item code, and the totals stand in the RPS.
  if (Extrair(2, "listaServicos")) {
    TDadosServico& s = nfse.Servico;
    // Item and subitem each become two characters, so item "7" and subitem "1" join as "0701".
    const std::string subitem = DoisDigitos(LerTexto("nrServicoSubItem"));
    const std::string item = DoisDigitos(LerTexto("nrServicoItem"));
    const std::string digitos = SomenteDigitos(item + subitem);  // at most four
    // Up to four digits always fit std::stoi. With no digits at all the code starts from 0.
    int n = digitos.empty() ? 0 : std::stoi(digitos);
    // A value under 100 means the item part was zero, so the subitem number is taken as the item
    // with subitem 01. For example, "00" and "14" give 14, then 1401, shown as "14.01"; 0 gives 1,
    // shown as "00.01".
    if (n < 100) n = n * 100 + 1;
    const std::string quatro = Utf8PadLeft(std::to_string(n), 4, '0');
    // Puts the dot after the first two of the four digits, so 701, padded to "0701", becomes
    // "07.01".
    s.ItemListaServico = quatro.substr(0, 2) + "." + quatro.substr(2, 2);
    const std::string codigo = SomenteDigitos(s.ItemListaServico);
    // TabServicosExt chooses between the table file and the built-in table. Both are looked up by
    // the four digits without the dot.
    s.xItemListaServico =
        TabServicosExt ? DescricaoItemServicoDoArquivo(codigo) : DescricaoItemServico(codigo);

    v.ValorServicos = LerDecimal("vlServico");
    v.Aliquota = LerDecimal("vlAliquota");
    v.ValorDeducoes = LerDecimal("vlDeducao");
    v.JustificativaDeducao = LerTexto("dsJustificativaDeducao");
    // The base is taken as sent, not derived from the service value and the deductions.
    v.BaseCalculo = LerDecimal("vlBaseCalculo");
    v.ValorIss = LerDecimal("vlIssServico");
    s.Discriminacao = LerTexto("dsDiscriminacaoServico");
  }

  if (Extrair(2, "retencoes")) {
    v.ValorCofins = LerDecimal("vlCofins");
    v.ValorCsll = LerDecimal("vlCsll");
    v.ValorInss = LerDecimal("vlInss");
    v.ValorIr = LerDecimal("vlIrrf");
    v.ValorPis = LerDecimal("vlPis");
    v.ValorIssRetido = LerDecimal("vlIss");
    v.AliquotaCofins = LerDecimal("vlAliquotaCofins");
    v.AliquotaCsll = LerDecimal("vlAliquotaCsll");
    v.AliquotaInss = LerDecimal("vlAliquotaInss");
    v.AliquotaIr = LerDecimal("vlAliquotaIrrf");
    v.AliquotaPis = LerDecimal("vlAliquotaPis");
  }
  return true;
}

bool TNFSeR::LerNotaEquiplano() {
  TLeitor& leitor = Leitor();
  TNFSe& nfse = NFSe();
  leitor.SetGrupo(leitor.Arquivo());
  // Only the exact bare tag "<nfse>" selects the newer form.
  const bool forma_nfse = Contem(leitor.Arquivo(), "<nfse>");
  // A root with attributes ("<nfse versao=...") reads as the older form.
  if (!forma_nfse && !Contem(leitor.Arquivo(), "<nfs")) return false;

  TValores& v = nfse.Servico.Valores;
  // The newer form reads only numbering and emission here; its provider and amounts are left as
  // they were.
  if (forma_nfse) {
    nfse.Numero = LerTexto("nrNfse");
    nfse.CodigoVerificacao = LerTexto("cdAutenticacao");
    nfse.DataEmissao = LerDataHora("dtEmissaoNfs");
    nfse.IdentificacaoRps.Numero = LerTexto("nrRps");
  } else {
    nfse.Numero = LerTexto("nrNfs");
    nfse.CodigoVerificacao = LerTexto("cdAutenticacao");
    nfse.DataEmissao = LerDataHora("dtEmissaoNfs");
    nfse.IdentificacaoRps.Numero = LerTexto("nrRps");
    // In the older form the provider sits in the root, and its trade name copies the company name.
    TDadosPrestador& p = nfse.PrestadorServico;
    p.RazaoSocial = LerTexto("nmPrestador");
    p.NomeFantasia = p.RazaoSocial;
    p.Endereco.Endereco = LerTexto("dsEndereco");
    p.Endereco.Numero = LerTexto("nrEndereco");
    p.Endereco.Bairro = LerTexto("nmBairro");
    p.Endereco.UF = LerTexto("nmUf");
    p.Endereco.CEP = LerTexto("nrCEP");
    p.Endereco.xMunicipio = LerTexto("nmCidade");
    p.Endereco.xPais = LerTexto("nmPais");
    p.IdentificacaoPrestador.Cnpj = LerTexto("nrDocumento");
    p.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("nrInscricaoMunicipal");
    nfse.Servico.Discriminacao = LerTexto("dsDiscriminacaoServico");
    v.ValorServicos = LerDecimal("vlServico");
    v.Aliquota = LerDecimal("vlAliquota");
    v.ValorIss = LerDecimal("vlImposto");
    v.BaseCalculo = LerDecimal("vlBaseCalculo");
    // Only the exact text "Sim" makes the retained ISS equal to the whole tax. Any other text
    // leaves ValorIssRetido as it was.
    if (LerTexto("isIssRetido") == "Sim") v.ValorIssRetido = v.ValorIss;
    v.ValorPis = LerDecimal("vlPis");
    v.ValorCofins = LerDecimal("vlCofins");
    v.ValorIr = LerDecimal("vlAliquotaIrpj");
    v.ValorCsll = LerDecimal("vlCsll");
    v.ValorInss = LerDecimal("vlInss");
  }

  // The cancellation date, reason and status are set in both forms, but the Cancelada flag only in
  // the newer one.
  if (Extrair(1, "cancelamento")) {
    nfse.NfseCancelamento.DataHora = LerDataHora("dtCancelamento");
    nfse.MotivoCancelamento = LerTexto("dsCancelamento");
    nfse.Status = TnfseStatusRPS::srCancelado;
    if (forma_nfse) nfse.Cancelada = TnfseSimNao::snSim;
  }

  // The taker is extracted at level 1, so it is found under the root in either form.
  if (Extrair(1, "tomadorServico")) {
    TDadosTomador& t = nfse.Tomador;
    t.RazaoSocial = LerTexto("nmTomador");
    t.IdentificacaoTomador.CpfCnpj = LerTexto("nrDocumento");
    t.Endereco.Endereco = LerTexto("dsEndereco");
    t.Endereco.Numero = LerTexto("nrEndereco");
    t.Endereco.xPais = LerTexto("nmPais");
    t.Endereco.xMunicipio = LerTexto("nmCidade");
    t.Endereco.CodigoMunicipio = LerTexto("cdIbge");
    t.Endereco.Bairro = LerTexto("nmBairro");
    t.Endereco.UF = LerTexto("nmUf");
    t.Endereco.CEP = LerTexto("nrCep");
  }
  return true;
}

}  // namespace vorn
