"""Scripted answers of a municipal SOAP web service (standard library only).

https_server.py --script FILE answers every request from FILE, a JSON object:

  {
    "serie": 1,
    "acoes": {"EnviarLoteRpsEnvio": "http://exemplo/RecepcionarLoteRps", ...},
    "respostas": {"EnviarLoteRpsEnvio": [ANSWER, ANSWER, ...], ...},
    "padrao": ANSWER,
    "embrulho": "escapado"
  }

The file is read again at every request; when its text changed, the queues
start over. "serie" means nothing else: change it to restart an unchanged
script. Other keys (a "_sobre" note) are ignored. A top-level "embrulho"
replaces the wrapping of every answer that has an envelope (so one script
serves the raw and the escaped run). A top-level "imediato": true starts
every queue at its last answer: the lot is processed at once, for runs that
really wait between queries.

The operation is the root of the data message, found in the SOAP body raw or
escaped, under any prefix: the first of "EnviarLoteRpsEnvio",
"ConsultarSituacaoLoteRpsEnvio", "ConsultarLoteRpsEnvio",
"ConsultarNfseRpsEnvio", "CancelarNfseEnvio" or any other key of "respostas"
or "acoes" to appear. When "acoes" names the operation, the "SOAPAction"
header must be that action in double quotes (for SOAP 1.1 and 1.2 alike),
else the answer is a 500 Fault; {{porta}} in an action is the server's
port. Each request takes the first answer of its operation's queue; the
last one stays and answers again. An operation
without a queue gets "padrao", or a 500 Fault when there is none.

ANSWER is an object:
  "status"       HTTP status, 200 by default
  "corpo"        the answer element(s) as text, or a list of lines joined
                 without separator
  "embrulho"     "cru" (default): inside the response element in the SOAP body;
                 "escapado": escaped inside the element "elemento" there;
                 "nenhum": sent exactly as written (Faults, non-XML, empty)
  "elemento"     the escaped wrapping's element, "outputXML" by default
                 (web services also use "return")
  "resposta"     the response element, by default the operation with "Envio"
                 replaced by "Response" ("EnviarLoteRpsResponse"); "" for none
                 (a Fault sits right in the SOAP body)
  "prefixo"      the SOAP envelope's prefix, "soap" by default
  "content_type" by default that of the request's SOAP version
                 (text/xml for 1.1, application/soap+xml for 1.2)
  "segurar_ms"   holds the answer that long after recording the request (a
                 test stops its client meanwhile); other requests go on
  "segurar_ate"  a path: holds the answer after recording the request until
                 that file exists (the test lets it go); other requests go on
  "tamanho"      a body of that many bytes ("x"), sent as it is, instead of
                 "corpo"
  "cortar"       true: announces more body than it sends, then closes
  "codificacao"  the encoding the answer is written in, "utf-8" by default;
                 the envelope's XML declaration names it
  "declaracao"   false: the envelope goes without its XML declaration (the
                 encoding then only in "content_type", where the test puts it)
The SOAP version of the envelope follows the request's content type.

A top-level "por_rps" maps an RPS number to queues of its own, shaped as
"respostas": a request whose RPS (or, without one, the last RPS a request
carried: the lot queries after a send) has queues there takes its answer
from them, so one run serves a table of cases, one RPS each. The RPS number
is the one of "IdentificacaoRps", "NumeroRPS" or "nro_recibo_provisorio".

In "corpo" the mock fills {{rps.numero}}, {{rps.serie}}, {{rps.tipo}} and
{{rps.id}} from the RPS identifications of the request, or of the last
request that carried some (the send, for the lot queries that follow), and
repeats {{#cada_rps}}...{{/cada_rps}} for each of them, {{n}} being the
position from 1 (first RPS outside the block). {{lote}} is the "NumeroLote"
of the request, or of the last request that carried one; {{nfse.numero}}
the "Numero" of the request's "IdentificacaoNfse" (the invoice cancelled);
{{prestador.im}} the first "InscricaoMunicipal" of the request, or of the
last request that carried one: the issuer the municipality answers.
"""

import html
import json
import re

RAIZES = ["EnviarLoteRpsEnvio", "ConsultarSituacaoLoteRpsEnvio", "ConsultarLoteRpsEnvio",
          "ConsultarNfseRpsEnvio", "CancelarNfseEnvio"]

SOAP11 = "http://schemas.xmlsoap.org/soap/envelope/"
SOAP12 = "http://www.w3.org/2003/05/soap-envelope"


def fault(versao12, texto):
    if versao12:
        corpo = ("<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
                 "<soap:Reason><soap:Text xml:lang=\"pt\">" + html.escape(texto) +
                 "</soap:Text></soap:Reason></soap:Fault>")
    else:
        corpo = ("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
                 html.escape(texto) + "</faultstring></soap:Fault>")
    ns = SOAP12 if versao12 else SOAP11
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="' + ns +
            '"><soap:Body>' + corpo + "</soap:Body></soap:Envelope>")


def campo(texto, nome):
    m = re.search(r"<(?:[\w.-]+:)?" + nome + r"(?:\s[^>]*)?>([^<]*)</", texto)
    return m.group(1).strip() if m else ""


def identificacoes_rps(texto):
    """RPS identifications of a data message, in order."""
    ids = re.findall(r"<(?:[\w.-]+:)?(?:InfRps|InfDeclaracaoPrestacaoServico)\s[^>]*?"
                     r"\bId=\"([^\"]*)\"", texto)
    rps = []
    for bloco in re.findall(r"<(?:[\w.-]+:)?IdentificacaoRps(?:\s[^>]*)?>(.*?)"
                            r"</(?:[\w.-]+:)?IdentificacaoRps>", texto, re.S):
        rps.append({"numero": campo(bloco, "Numero"), "serie": campo(bloco, "Serie"),
                    "tipo": campo(bloco, "Tipo"), "id": ""})
    for i, id_ in enumerate(ids[:len(rps)]):
        rps[i]["id"] = id_
    return rps


def preencher(texto, rps):
    def um(trecho, item, n):
        for chave in ("numero", "serie", "tipo", "id"):
            trecho = trecho.replace("{{rps." + chave + "}}", item.get(chave, ""))
        return trecho.replace("{{n}}", str(n))

    def bloco(m):
        return "".join(um(m.group(1), item, n) for n, item in enumerate(rps, 1))

    texto = re.sub(r"\{\{#cada_rps\}\}(.*?)\{\{/cada_rps\}\}", bloco, texto, flags=re.S)
    return um(texto, rps[0] if rps else {}, 1)


class Script:
    def __init__(self, caminho):
        self.caminho = caminho
        self.texto = None
        self.dados = {}
        self.filas = {}
        self.filas_rps = {}
        self.rps_atual = ""
        self.rps = []
        self.lote = ""
        self.im = ""
        self.nfse = ""
        self.porta = 0
        self.espera_ms = 0  # the hold of the last answer
        self.segurar_ate = ""  # and the file that ends it
        self.cortar = False  # the last answer is cut short

    def recarregar(self):
        with open(self.caminho, encoding="utf-8") as f:
            texto = f.read()
        if texto != self.texto:
            self.texto = texto
            self.dados = json.loads(texto)
            self.filas = {k: list(v) for k, v in self.dados.get("respostas", {}).items()}
            self.filas_rps = {r: {k: list(v) for k, v in filas.items()}
                              for r, filas in self.dados.get("por_rps", {}).items()}
            if self.dados.get("imediato"):
                self.filas = {k: v[-1:] for k, v in self.filas.items()}
            self.rps = []
            self.rps_atual = ""
            self.lote = ""

    def operacao(self, corpo):
        por_rps = [k for filas in self.dados.get("por_rps", {}).values() for k in filas]
        nomes = list(dict.fromkeys(RAIZES + list(self.dados.get("respostas", {})) + por_rps +
                                   list(self.dados.get("acoes", {}))))
        padrao = (r"(?:<|&lt;)(?:[\w.-]+:)?(" + "|".join(map(re.escape, nomes)) +
                  r")(?=[\s>/]|&gt;)")
        m = re.search(padrao, corpo)
        return m.group(1) if m else ""

    def answer(self, corpo_bytes, soap_action, content_type):
        """(status, content type, body bytes) for one request."""
        versao12 = "application/soap+xml" in content_type.lower()
        tipo_padrao = ("application/soap+xml; charset=utf-8" if versao12
                       else "text/xml; charset=utf-8")
        self.espera_ms = 0
        self.segurar_ate = ""
        self.cortar = False
        try:
            self.recarregar()
        except (OSError, ValueError) as erro:
            return 500, tipo_padrao, fault(versao12, "roteiro ilegivel: " + str(erro)).encode()
        corpo = corpo_bytes.decode("utf-8", "replace")
        operacao = self.operacao(corpo)
        dados_msg = html.unescape(corpo) if "&lt;" in corpo else corpo
        rps = identificacoes_rps(dados_msg)
        if rps:
            self.rps = rps
        lote = campo(dados_msg, "NumeroLote")
        if lote:
            self.lote = lote
        im = campo(dados_msg, "InscricaoMunicipal")
        if im:
            self.im = im
        m = re.search(r"<(?:[\w.-]+:)?IdentificacaoNfse(?:\s[^>]*)?>(.*?)"
                      r"</(?:[\w.-]+:)?IdentificacaoNfse>", dados_msg, re.S)
        self.nfse = campo(m.group(1), "Numero") if m else ""

        acao = self.dados.get("acoes", {}).get(operacao)
        if acao is not None:
            acao = acao.replace("{{porta}}", str(self.porta))
        if acao is not None and soap_action != '"' + acao + '"':
            return 500, tipo_padrao, fault(
                versao12, "SOAPAction inesperada: %s (esperada \"%s\")" % (soap_action, acao)
            ).encode()

        numero = rps[0]["numero"] if rps else (campo(dados_msg, "NumeroRPS") or
                                                campo(dados_msg, "nro_recibo_provisorio"))
        if numero:
            self.rps_atual = numero
        fila = self.filas_rps.get(self.rps_atual, {}).get(operacao) or self.filas.get(operacao)
        if fila:
            resposta = fila.pop(0) if len(fila) > 1 else fila[0]
        elif "padrao" in self.dados:
            resposta = self.dados["padrao"]
        else:
            return 500, tipo_padrao, fault(
                versao12, "operacao sem resposta no roteiro: " + (operacao or "(nenhuma)")).encode()
        return self.montar(resposta, operacao, versao12, tipo_padrao)

    def montar(self, resposta, operacao, versao12, tipo_padrao):
        self.espera_ms = resposta.get("segurar_ms", 0)
        self.segurar_ate = resposta.get("segurar_ate", "")
        self.cortar = bool(resposta.get("cortar", False))
        if "tamanho" in resposta:
            return (resposta.get("status", 200), resposta.get("content_type", tipo_padrao),
                    b"x" * int(resposta["tamanho"]))
        texto = resposta.get("corpo", "")
        if isinstance(texto, list):
            texto = "".join(texto)
        texto = preencher(texto, self.rps).replace("{{lote}}", self.lote)
        texto = texto.replace("{{prestador.im}}", self.im)
        texto = texto.replace("{{nfse.numero}}", self.nfse)
        codificacao = resposta.get("codificacao", "utf-8")
        embrulho = resposta.get("embrulho", "cru")
        if embrulho != "nenhum":
            embrulho = self.dados.get("embrulho", embrulho)
        if embrulho != "nenhum":
            if embrulho == "escapado":
                elemento = resposta.get("elemento", "outputXML")
                texto = "<%s>%s</%s>" % (elemento, html.escape(texto, quote=False), elemento)
            nome = resposta.get("resposta")
            if nome is None:
                nome = operacao.replace("Envio", "") + "Response"
            if nome:
                texto = "<%s>%s</%s>" % (nome, texto, nome)
            prefixo = resposta.get("prefixo", "soap")
            ns = SOAP12 if versao12 else SOAP11
            declaracao = ('<?xml version="1.0" encoding="%s"?>' % codificacao
                          if resposta.get("declaracao", True) else "")
            texto = ('%s<%s:Envelope xmlns:%s="%s">'
                     "<%s:Body>%s</%s:Body></%s:Envelope>" %
                     (declaracao, prefixo, prefixo, ns, prefixo, texto, prefixo, prefixo))
        return (resposta.get("status", 200), resposta.get("content_type", tipo_padrao),
                texto.encode(codificacao))
