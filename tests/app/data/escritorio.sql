-- Office database: the office record, its invoice rows, receivables and plans.
create table ESCRITORIO (
  CNPJ varchar(18),
  CMC varchar(15),
  NOME varchar(50),
  FONE varchar(15),
  CEP varchar(9),
  ENDERECO varchar(40),
  NUMERO varchar(6),
  COMPLEMENTO varchar(35),
  BAIRRO varchar(30),
  CIDADE varchar(30),
  UF varchar(2),
  REGIME_TRIBUTARIO varchar(20),
  PERC_ISS double precision,
  NUM_LOTE integer
);

create table NFSE (
  NUMERONF integer not null primary key,
  CLIENTE integer,
  MES smallint,
  ANO smallint,
  TOTAL_BRUTO numeric(15,2),
  PIS numeric(15,2),
  COFINS numeric(15,2),
  INSS numeric(15,2),
  IRRF numeric(15,2),
  CSL numeric(15,2),
  ISS_RETIDO numeric(15,2),
  DESCONTO numeric(15,2),
  NUMERO_NOTA varchar(20),
  MOTIVO_CANCELAMENTO varchar(255)
);

create table PLANO (
  PLANO varchar(20) not null primary key,
  DESCRICAO varchar(60),
  NOTA char(1),
  TIPO_SERVICO varchar(10)
);

create table RECEITAS_RECEBER (
  ID integer not null primary key,
  CLIENTE integer,
  MES smallint,
  ANO smallint,
  PLANO varchar(20),
  DESCRICAO varchar(100),
  VALOR numeric(15,2),
  TIPO char(1)
);

insert into ESCRITORIO values ('11.222.333/0001-81', '5544332', 'Contabilidade Exemplo Ltda',
  '(16) 3222-1100', '14010-000', 'Rua General Osório', '455', 'Conj. 12', 'Centro',
  'RIBEIRAO PRETO', 'SP', 'LUCRO PRESUMIDO', 5, 41);

insert into PLANO values ('CONT', 'Plano contábil mensal', 'S', '17.19');
insert into PLANO values ('ASS''TEC', 'Assessoria técnica', 'S', '17.01');
insert into PLANO values ('TAXA', 'Taxas reembolsadas', 'N', '99.99');

-- Plain issue: two receivables kept; dropped by nota 'N', by tipo 'B', by tipo NULL.
insert into NFSE values (123, 1, 10, 2026, 1000.00, 6.50, 30.00, 0, 15.00, 10.00, 0, 0, null, null);
insert into RECEITAS_RECEBER values (1, 1, 10, 2026, 'CONT', 'Honorários contábeis de outubro', 600.00, 'A');
insert into RECEITAS_RECEBER values (2, 1, 10, 2026, 'ASS''TEC', 'Assessoria técnica', 400.00, 'A');
insert into RECEITAS_RECEBER values (3, 1, 10, 2026, 'TAXA', 'Taxa de cartório', 50.00, 'A');
insert into RECEITAS_RECEBER values (4, 1, 10, 2026, 'CONT', 'Boleto avulso', 70.00, 'B');
insert into RECEITAS_RECEBER values (5, 1, 10, 2026, 'CONT', 'Sem tipo', 80.00, null);

-- November and December: December also takes the months numbered above 12.
insert into NFSE values (211, 2, 11, 2026, 300.00, 0, 0, 0, 0, 0, 0, 0, null, null);
insert into NFSE values (212, 2, 12, 2026, 500.00, 0, 0, 0, 0, 0, 0, 0, null, null);
insert into RECEITAS_RECEBER values (11, 2, 11, 2026, 'CONT', 'Honorários de novembro', 300.00, 'A');
insert into RECEITAS_RECEBER values (12, 2, 12, 2026, 'CONT', 'Honorários de dezembro', 300.00, 'A');
insert into RECEITAS_RECEBER values (13, 2, 13, 2026, 'CONT', 'Décimo terceiro', 200.00, 'A');
insert into RECEITAS_RECEBER values (14, 2, 12, 2025, 'CONT', 'Dezembro do ano anterior', 90.00, 'A');

-- A cancellation.
insert into NFSE values (300, 1, 10, 2026, 1000.00, 0, 0, 0, 0, 0, 0, 0, '2026000000045',
  'Serviço cobrado em duplicidade');

-- A client without receivables for the month, and a row without a client.
insert into NFSE values (400, 2, 5, 2026, 150.00, 0, 0, 0, 0, 0, 0, 0, null, null);
insert into NFSE values (500, null, 10, 2026, 150.00, 0, 0, 0, 0, 0, 0, 0, null, null);
