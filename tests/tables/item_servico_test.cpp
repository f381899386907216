/*
 * Tests the lookup of a service item's description by its code, from a table built into the
 * program and from a "TabServicos.txt" file read from a folder. The built-in cases show that a
 * code matches only as a whole number: leading zeros and a single plus sign are accepted, while
 * any other character, a point, a blank or a value past 32 bits gives empty text. The file cases
 * each write their own file into a separate folder under VORN_TEST_TMP through PastaComArquivo.
 * The remaining tests cover a missing file, a folder in the file's place, an unreadable file that
 * raises EFileError, and the one-argument form that reads from the program folder.
 */
#include "tables/item_servico.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/files.h"

namespace vorn {
namespace {

TEST(DescricaoItemServico, BuiltInTable) {
  struct Case {
    const char* name;
    const char* codigo;
    const char* esperado;
  };
  // 4294967397 is 2^32 + 101, so a parse that wrapped to 32 bits would land on item 101; the empty
  // expectation requires that value to be rejected instead. 1519 gives nothing although 1520
  // exists, and the "extra" codes lie past 4001, the last item of the list, yet still have text.
  const Case cases[] = {
      {"first_item", "101", "Analise e desenvolvimento de sistemas."},
      {"leading_zero", "0101", "Analise e desenvolvimento de sistemas."},
      {"plus_sign", "+101", "Analise e desenvolvimento de sistemas."},
      {"programacao", "102", "Programacao."},
      {"vetoed", "301", "(VETADO)"},
      {"acupuntura", "405", "Acupuntura."},
      {"long_text", "1401",
       "Lubrificacao, limpeza, lustracao, revisao, carga e recarga, conserto, restauracao, "
       "blindagem, "
       "manutencao e conservacao de maquinas, veiculos, aparelhos, equipamentos, motores, "
       "elevadores ou de "
       "qualquer objeto (exceto pecas e partes empregadas, que ficam sujeitas ao ICMS)."},
      {"no_final_period", "1102",
       "Vigilancia, seguranca ou monitoramento de bens, pessoas e semoventes"},
      {"franquia", "1708", "Franquia (franchising)."},
      {"last_of_list", "4001", "Obras de arte sob encomenda."},
      {"extra_1520_with_accent", "1520",
       "Engenharia, agronomia, arquitetura, urbanismo e cong\u00eaneres."},
      {"extra_2798", "2798",
       "Licenciamento ou cess\u00e3o de direito de uso de programas de computa\u00e7\u00e3o, "
       "inclusive "
       "distribui\u00e7\u00e3o."},
      {"extra_4030", "4030", "Medicina e biomedicina"},
      {"extra_6491", "6491",
       "Fornecimento de m\u00e3o-de-obra, mesmo em car\u00e1ter tempor\u00e1rio, inclusive de "
       "empregados ou "
       "trabalhadores, avulsos ou tempor\u00e1rios, contratados pelo prestador de servi\u00e7o."},
      {"not_a_number", "abc", ""},
      {"empty", "", ""},
      {"zero", "0", ""},
      {"gap_in_item_15", "1519", ""},
      {"with_point", "1.01", ""},
      {"trailing_blank", "101 ", ""},
      {"two_signs", "+-101", ""},
      {"beyond_int32", "4294967397", ""},
  };
  // The case name goes into the failure message, so a failing row is identified while the loop
  // goes on to the rest.
  for (const Case& c : cases) {
    EXPECT_EQ(DescricaoItemServico(c.codigo), c.esperado) << c.name;
  }
}

// Writes `conteudo` as "TabServicos.txt" into a fresh folder of its own.
std::string PastaComArquivo(const std::string& nome, const std::string& conteudo) {
  // The folder is named after the case, so no two cases share a file; remove_all first clears
  // anything a previous run left there.
  const std::filesystem::path pasta = std::filesystem::path(VORN_TEST_TMP) / ("servicos_" + nome);
  std::filesystem::remove_all(pasta);
  std::filesystem::create_directories(pasta);
  // Binary mode writes "\r\n" and "\r" untranslated, which the line-ending cases depend on; the
  // temporary stream closes at the end of the statement, so the file is complete before the path
  // is returned.
  std::ofstream(pasta / "TabServicos.txt", std::ios::binary) << conteudo;
  return pasta.string();
}

TEST(DescricaoItemServicoDoArquivo, Lines) {
  struct Case {
    const char* name;
    std::string conteudo;
    const char* codigo;
    const char* esperado;
  };
  // A line matches only when its leading number equals the code as a number, not as a text prefix,
  // so 1010 is skipped for 101. The rest of the line is kept with any separator but trimmed of
  // blanks and tabs, and a line holding only the code is passed over. A Windows-1252 file comes
  // back as UTF-8, with bytes 0xE7 0xE3 turning into the accented letters.
  const Case cases[] = {
      {"longer_code_first_is_skipped", "1010 primeira\n101 segunda\n", "101", "segunda"},
      {"leading_zero_in_line", "0101 Analise\n", "101", "Analise"},
      {"leading_zero_in_code", "701 Engenharia\n", "0701", "Engenharia"},
      {"provider_code_without_zero", "0701 Engenharia\n", "701", "Engenharia"},
      {"separator_kept", "101-Analise\n", "101", "-Analise"},
      {"code_only_line_goes_on", "101\n0101 depois\n", "101", "depois"},
      {"trimmed", "  101 \t Analise \t\n", "101", "Analise"},
      {"crlf_lines", "102 Programacao\r\n101 Analise\r\n", "101", "Analise"},
      {"cr_lines", "102 Programacao\r101 Analise\r", "101", "Analise"},
      {"last_line_without_break", "102 Programacao\n101 Analise", "101", "Analise"},
      {"first_match_wins", "101 um\n101 dois\n", "101", "um"},
      {"code_later_in_line_ignored", "102 Programacao e 101\n", "101", ""},
      {"utf8_kept", "1520 Engenharia e cong\u00eaneres.\n", "1520",
       "Engenharia e cong\u00eaneres."},
      {"utf8_byte_order_mark",
       "\xEF\xBB\xBF"
       "0101 Analise\n",
       "101", "Analise"},
      {"windows_1252_file", "102 Programa\xE7\xE3o\n", "102", "Programa\u00e7\u00e3o"},
      {"no_matching_line", "102 Programacao\n", "101", ""},
      {"empty_file", "", "101", ""},
      {"empty_code", "101 Analise\n", "", ""},
      {"code_with_point", "1.01 Analise\n", "1.01", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescricaoItemServicoDoArquivo(c.codigo, PastaComArquivo(c.name, c.conteudo)),
              c.esperado)
        << c.name;
  }
}

TEST(DescricaoItemServicoDoArquivo, MissingFileGivesEmptyText) {
  // The folder is left empty, so the lookup sees a folder without the file.
  const std::filesystem::path pasta = std::filesystem::path(VORN_TEST_TMP) / "servicos_sem_arquivo";
  std::filesystem::remove_all(pasta);
  std::filesystem::create_directories(pasta);
  EXPECT_EQ(DescricaoItemServicoDoArquivo("101", pasta.string()), "");
}

TEST(DescricaoItemServicoDoArquivo, FolderInPlaceOfTheFileGivesEmptyText) {
  const std::filesystem::path pasta = std::filesystem::path(VORN_TEST_TMP) / "servicos_pasta";
  std::filesystem::remove_all(pasta);
  // A directory named like the file must be treated as a missing file, not raise.
  std::filesystem::create_directories(pasta / "TabServicos.txt");
  EXPECT_EQ(DescricaoItemServicoDoArquivo("101", pasta.string()), "");
}

TEST(DescricaoItemServicoDoArquivo, UnreadableFileRaises) {
  const std::string pasta = PastaComArquivo("ilegivel", "101 Analise\n");
  const std::filesystem::path arquivo = std::filesystem::path(pasta) / "TabServicos.txt";
  std::filesystem::permissions(arquivo, std::filesystem::perms::none);
  // A user who can still open the file, such as one with elevated rights, cannot provoke the
  // error, so the test is skipped instead of failing.
  if (std::ifstream(arquivo).is_open()) GTEST_SKIP() << "this user reads files without permission";
  EXPECT_THROW(DescricaoItemServicoDoArquivo("101", pasta), EFileError);
}

// The only test that writes beside the test program.
TEST(DescricaoItemServicoDoArquivo, ReadsTheFileInTheProgramFolder) {
  const std::filesystem::path arquivo = std::filesystem::path(ProgramFolder()) / "TabServicos.txt";
  // Removing the file first lets the next check see the absent case regardless of earlier runs.
  std::filesystem::remove(arquivo);
  EXPECT_EQ(DescricaoItemServicoDoArquivo("101"), "");
  std::ofstream(arquivo, std::ios::binary) << "0101 Analise\n";
  EXPECT_EQ(DescricaoItemServicoDoArquivo("101"), "Analise");
  // The file is removed again so no later run or test finds it beside the program.
  std::filesystem::remove(arquivo);
}

}  // namespace
}  // namespace vorn
