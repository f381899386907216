-- Registry database: the client companies that take the services.
create table EMPRESA (
  EMPRESA integer not null primary key,
  CNPJ varchar(18),
  CMC varchar(15),
  IE varchar(20),
  NOME varchar(60),
  ENDERECO varchar(60),
  NUMERO varchar(10),
  COMPLEMENTO varchar(40),
  BAIRRO varchar(40),
  COD_MUN_IBGE varchar(7),
  UF varchar(2),
  CEP varchar(9),
  FONE varchar(20),
  E_MAIL varchar(80)
);

insert into EMPRESA values (1, '45.789.123/0001-91', '987654', 'ISENTO', 'Padaria São João Ltda',
  'Rua das Acácias', '120', 'Sala 2', 'Jardim Paulista', '3550308', 'SP', '01415-000',
  '(11) 3333-4444', 'contato@padaria.example');
insert into EMPRESA values (2, '09876543000141', '123', '110.042.490.114', 'Oficina Irmãos Souza',
  'Av. Brasil', '9', null, 'Centro', '3529005', 'SP', '15130-000', null, 'oficina@souza.example');
