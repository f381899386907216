#!/usr/bin/env bash
# Builds the test certificate kit into DIR (once: a finished kit is kept and
# reused). Safe when several test processes ask for it at the same time: the
# kit is made in a scratch folder and moved into place in one step.
#
#   root CA -> intermediate CA -> client certificates
#   root CA -> server certificates (localhost / 127.0.0.1, and a wrong host)
#
# Passwords: every PFX opens with "1234".
set -euo pipefail
DIR="$1"
# A kit made by an older version of this script is made again.
STAMP="$(sha256sum "$0" | cut -c1-64)"
current() { [ -f "$DIR/.done" ] && [ "$(cat "$DIR/.done")" = "$STAMP" ]; }
current && exit 0
# Asked again: another process may have just put a current kit in place,
# which tests may be reading; only a kit of an older script goes.
if [ -d "$DIR" ] && ! current; then
  OLD="$DIR.old.$$"
  mv -T "$DIR" "$OLD" 2>/dev/null && rm -rf "$OLD"
fi
mkdir -p "$(dirname "$DIR")"
WORK="$(mktemp -d "$DIR.tmp.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

export OPENSSL_CONF=/dev/null
PASS=1234

openssl genrsa -out ca.key 2048 2>/dev/null
openssl genrsa -out inter.key 2048 2>/dev/null
openssl genrsa -out client.key 2048 2>/dev/null
openssl genrsa -out server.key 2048 2>/dev/null

cat > ca.cnf <<'CNF'
[ ca ]
default_ca = kit
[ kit ]
dir = .
database = $dir/index.txt
new_certs_dir = $dir/issued
serial = $dir/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
countryName = optional
organizationName = optional
organizationalUnitName = optional
[ v3_ca ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ client ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment, nonRepudiation
extendedKeyUsage = clientAuth, emailProtection
[ client_cnpj_san ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = clientAuth
subjectAltName = @san_cnpj
[ san_cnpj ]
otherName.1 = 2.16.76.1.3.4;OCTETSTRING:010119805299822472500000000000000000000000000000000000000SSPSP
otherName.2 = 2.16.76.1.3.2;OCTETSTRING:FULANO RESPONSAVEL
otherName.3 = 2.16.76.1.3.3;OCTETSTRING:11222333000181
otherName.4 = 2.16.76.1.3.7;OCTETSTRING:000000000000
[ client_cpf_san ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = clientAuth
subjectAltName = @san_cpf
[ san_cpf ]
email.1 = fulano@example.com
otherName.1 = 2.16.76.1.3.1;OCTETSTRING:0101198052998224725000000000000000000000000000000SSPSP
[ server ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[ server_wrong_host ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:outro.example.com
CNF
mkdir issued
: > index.txt
echo 1000 > serial

# Dates count from the day the kit is made, so that it never runs out: the
# certificates start the day before and end five years on, the chain lasts
# longer, the long-lived one longest (past 2049, as a GeneralizedTime) and
# the expired one stays in the past. Each end is also written to
# <name>.notafter ("YYYY-MM-DD hh:mm:ss", UTC) for the tests to compare.
TODAY="$(date -u +%Y-%m-%d)"
asn1() { date -u -d "$TODAY $1" +%Y%m%d%H%M%SZ; }
START="$(asn1 '-1 day')"
END="$(asn1 '+5 years 23:59:59')"
notafter() {  # notafter <name> <asn1 time>
  local t="$2"
  printf '%s-%s-%s %s:%s:%s\n' "${t:0:4}" "${t:4:2}" "${t:6:2}" "${t:8:2}" "${t:10:2}" "${t:12:2}" \
    > "$1.notafter"
}

ca() {  # ca <signer key> <signer cert> <ext> <csr> <out> [start] [end]
  local start="${6:-$START}" end="${7:-$END}"
  openssl ca -batch -config ca.cnf -keyfile "$1" -cert "$2" -extensions "$3" \
    -startdate "$start" -enddate "$end" -preserveDN -notext -in "$4" -out "$5" 2>/dev/null
}
csr() {  # csr <key> <subject> <out>
  openssl req -new -key "$1" -subj "$2" -utf8 -out "$3" 2>/dev/null
}

# Root: self-signed through "ca" as well, so its dates are fixed too.
csr ca.key "/C=BR/O=Vorn Teste/CN=Vorn Teste Raiz" ca.csr
openssl ca -batch -config ca.cnf -selfsign -keyfile ca.key -extensions v3_ca \
  -startdate "$START" -enddate "$(asn1 '+20 years 23:59:59')" -notext -in ca.csr -out ca.crt \
  2>/dev/null
csr inter.key "/C=BR/O=Vorn Teste/CN=AC Vorn Teste RFB v5" inter.csr
ca ca.key ca.crt v3_ca inter.csr inter.crt "$START" "$(asn1 '+19 years 23:59:59')"
cat inter.crt ca.crt > chain.pem

csr client.key "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA TESTE LTDA:11222333000181" cnpj.csr
ca inter.key inter.crt client cnpj.csr cnpj.crt
csr client.key "/C=BR/O=ICP-Brasil/CN=EMPRESA SAN LTDA" san_cnpj.csr
ca inter.key inter.crt client_cnpj_san san_cnpj.csr san_cnpj.crt
csr client.key "/C=BR/O=ICP-Brasil/CN=FULANO DE TAL" san_cpf.csr
ca inter.key inter.crt client_cpf_san san_cpf.csr san_cpf.crt
csr client.key "/C=BR/O=ICP-Brasil/CN=EMPRESA VENCIDA LTDA:11222333000181" expired.csr
ca inter.key inter.crt client expired.csr expired.crt 20200101000000Z 20210630120000Z
# Ends after 2049, so the validity end is written as a GeneralizedTime.
LONG_END="$(asn1 '+30 years 10:30:00')"
csr client.key "/C=BR/O=ICP-Brasil/CN=EMPRESA LONGA LTDA:11222333000181" long.csr
ca inter.key inter.crt client long.csr long.crt "$START" "$LONG_END"
notafter long "$LONG_END"
notafter cnpj "$END"
notafter expired 20210630120000Z

csr server.key "/CN=localhost" server.csr
ca ca.key ca.crt server server.csr server.crt
cat server.crt ca.crt > server_chain.pem
csr server.key "/CN=outro.example.com" wrong_host.csr
ca ca.key ca.crt server_wrong_host wrong_host.csr wrong_host.crt

pfx() {  # pfx <cert> <out> [extra options]
  local cert="$1" out="$2"; shift 2
  openssl pkcs12 -export -inkey client.key -in "$cert" -certfile chain.pem \
    -passout "pass:$PASS" -out "$out" "$@" 2>/dev/null
}
pfx cnpj.crt cnpj.pfx
pfx cnpj.crt cnpj_legacy.pfx -legacy
pfx san_cnpj.crt san_cnpj.pfx
pfx san_cpf.crt san_cpf.pfx
pfx expired.crt expired.pfx
pfx long.crt long.pfx
# As the most eager tools make them: a few hundred thousand rounds on the MAC
# and both parts; and one over the program's bound, on the MAC and the key
# (the certificates not encrypted).
# Made side by side: each takes a second or so of one core.
pfx cnpj.crt cnpj_300k.pfx -iter 300000 -maciter & P1=$!
pfx cnpj.crt cnpj_300k_legacy.pfx -iter 300000 -maciter -legacy & P2=$!
pfx cnpj.crt cnpj_1m_chave.pfx -iter 1000000 -certpbe NONE & P3=$!
wait "$P1"; wait "$P2"; wait "$P3"

# Certificates for the certificate-store layer, made with "x509 -req" so that
# their subjects keep every attribute (the CA policy above keeps only a few).
cat > store.cnf <<'CNF'
[ san_cnpj_printable ]
basicConstraints = CA:FALSE
subjectAltName = @san_printable
[ san_printable ]
otherName.1 = 2.16.76.1.3.3;PRINTABLESTRING:11222333000181
[ san_none ]
basicConstraints = CA:FALSE
subjectAltName = email:ninguem@example.com, otherName:2.16.76.1.3.2;OCTETSTRING:NINGUEM
[ plain ]
basicConstraints = CA:FALSE
CNF
openssl genrsa -out rsa3072.key 3072 2>/dev/null
signed() {  # signed <key> <subject> <ext section> <serial> <out>
  openssl req -new -key "$1" -subj "$2" -utf8 -multivalue-rdn -out "$5.csr" 2>/dev/null
  openssl x509 -req -in "$5.csr" -CA inter.crt -CAkey inter.key -set_serial "$4" -days 3650 \
    -extfile store.cnf -extensions "$3" -out "$5" 2>/dev/null
}
signed client.key "/C=BR/O=ICP-Brasil/CN=EMPRESA PRINTABLE LTDA" san_cnpj_printable 0x1001 san_printable.crt
signed client.key "/C=BR/O=ICP-Brasil/CN=EMPRESA SEM DOC" san_none 0x1002 san_none.crt
# Serial 0x8F01 is encoded with a leading zero byte (00 8F 01).
signed client.key "/C=BR/CN=SERIAL COM ZERO" plain 0x8F01 zero_serial.crt
signed client.key "/C=BR/O=Vorn, Teste+OU=Multi/L=São Paulo/ST=SP/street=Rua A; 1/title= Diretor /GN=Fulano/serialNumber=123/UID=x#1/emailAddress=a@b.c/CN=Quote \"Q\" <x>" plain 0x1003 names.crt
LONG_OU=""
for i in $(seq 1 20); do LONG_OU="$LONG_OU/OU=Unidade organizacional numero $i com texto comprido ate sessenta"; done
signed client.key "/C=BR$LONG_OU/CN=NOME LONGO" plain 0x1004 long_subject.crt
signed rsa3072.key "/C=BR/O=ICP-Brasil/CN=EMPRESA 3072 LTDA:11222333000181" plain 0x1005 rsa3072.crt
openssl pkcs12 -export -inkey rsa3072.key -in rsa3072.crt -certfile chain.pem \
  -passout "pass:$PASS" -out rsa3072.pfx 2>/dev/null
openssl pkcs12 -export -inkey client.key -in san_printable.crt -certfile chain.pem \
  -passout "pass:$PASS" -out san_printable.pfx 2>/dev/null
rm -f ./*.crt.csr store.cnf
rm -f ./*.csr ./*.old ca.cnf index.txt* serial* && rm -rf issued
echo "$STAMP" > .done
trap - EXIT
# Another process may have finished first; its kit is as good as ours.
mv -T "$WORK" "$DIR" 2>/dev/null || rm -rf "$WORK"
