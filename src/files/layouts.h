// The record layouts and keys of the 30 data files: the one place where each file's fields,
// their types and byte offsets, and its keys are written. records.h expands these lists into
// the record structs (with a compile-time check of every offset and of the record length), the
// field tables that the keyed-file layer maps to SQL columns, and the key definitions.
//
// F(P, name, type, offset)        a field
// G(P, name, bytes, offset)       a group: a name over the fields up to the matching E
// E(P, name)                      the end of a group
// K(P, name, kind, components...) a key: UNIQUE, DUPS, or UNIQUE_KEEP_EMPTY (a unique key that
//                                 keeps records whose key value is entirely empty)
#pragma once

// PRMMST.DAT: company parameters; 1209 bytes.
#define TILLMORA_LAYOUT_PRMMST(F, G, E, K) \
  F(PRM, NAME, Text<30>, 0) \
  F(PRM, ADD, Text<30>, 30) \
  F(PRM, CITY, Text<15>, 60) \
  F(PRM, STATE, Text<2>, 75) \
  F(PRM, ZIP, Text<10>, 77) \
  F(PRM, PHONE, Text<15>, 87) \
  F(PRM, SONO, Long, 102) \
  F(PRM, INVNO, Long, 106) \
  F(PRM, QUONO, Long, 110) \
  F(PRM, PONO, Long, 114) \
  F(PRM, PURNO, Long, 118) \
  F(PRM, SPARE1, Long, 122) \
  F(PRM, WONO, Long, 126) \
  F(PRM, RMANO, Long, 130) \
  F(PRM, SPARE2, Long, 134) \
  F(PRM, SPARE3, Long, 138) \
  F(PRM, SRNO, Long, 142) \
  F(PRM, PAYNO, Long, 146) \
  F(PRM, RECDNO, Long, 150) \
  F(PRM, FINRATE, Long, 154) \
  F(PRM, FILLER, Text<1>, 158) \
  F(PRM, HEAD1, Text<75>, 159) \
  F(PRM, HEAD2, Text<75>, 234) \
  F(PRM, HEAD3, Text<75>, 309) \
  F(PRM, HEAD4, Text<75>, 384) \
  F(PRM, HEAD5, Text<75>, 459) \
  F(PRM, FOOT1, Text<75>, 534) \
  F(PRM, FOOT2, Text<75>, 609) \
  F(PRM, FOOT3, Text<75>, 684) \
  F(PRM, FOOT4, Text<75>, 759) \
  F(PRM, FOOT5, Text<75>, 834) \
  F(PRM, FOOT6, Text<75>, 909) \
  F(PRM, SPARELINE1, Text<75>, 984) \
  F(PRM, SPARELINE2, Text<75>, 1059) \
  F(PRM, SPARELINE3, Text<75>, 1134)

// TAXMST.DAT: tax codes; 30 bytes.
#define TILLMORA_LAYOUT_TAXMST(F, G, E, K) \
  F(TAX, CD, Text<2>, 0) \
  F(TAX, COUNTYNM, Text<20>, 2) \
  F(TAX, TAXRATE, Real, 22) \
  K(TAX, KEY, UNIQUE, CD)

// CSTTYP.DAT: customer types; 34 bytes.
#define TILLMORA_LAYOUT_CSTTYP(F, G, E, K) \
  F(CTP, TYPE, Text<4>, 0) \
  F(CTP, DESC, Text<30>, 4) \
  K(CTP, TYPEKEY, UNIQUE, TYPE)

// SLSMST.DAT: salespeople; 31 bytes.
#define TILLMORA_LAYOUT_SLSMST(F, G, E, K) \
  F(SLM, CD, Text<3>, 0) \
  F(SLM, NM, Text<20>, 3) \
  F(SLM, COMMISSION, Real, 23) \
  K(SLM, KEY, DUPS, CD)

// CSTMST.DAT: customers; 335 bytes.
#define TILLMORA_LAYOUT_CSTMST(F, G, E, K) \
  F(CST, CD, Text<6>, 0) \
  F(CST, TYPE, Text<4>, 6) \
  F(CST, NAME, Text<30>, 10) \
  F(CST, CONM, Text<30>, 40) \
  F(CST, ADD1, Text<30>, 70) \
  F(CST, ADD2, Text<30>, 100) \
  F(CST, CITY, Text<15>, 130) \
  F(CST, STATE, Text<2>, 145) \
  F(CST, ZIP, Text<10>, 147) \
  F(CST, TERMS, Text<15>, 157) \
  F(CST, WRKPHONE, Text<15>, 172) \
  F(CST, HOMEPHONE, Text<15>, 187) \
  F(CST, REMARKS1, Text<60>, 202) \
  F(CST, REMARKS2, Text<60>, 262) \
  F(CST, TOTSALES, Decimal7_2, 322) \
  F(CST, LASTBGHTDT, Long, 327) \
  F(CST, LASTBGHTAMT, Decimal5_2, 331) \
  K(CST, KEY, UNIQUE, CD) \
  K(CST, TYPEKEY, DUPS, TYPE, CD)

// VNDMST.DAT: vendors; 216 bytes.
#define TILLMORA_LAYOUT_VNDMST(F, G, E, K) \
  F(VND, CD, Text<6>, 0) \
  F(VND, NAME, Text<30>, 6) \
  F(VND, CONM, Text<30>, 36) \
  F(VND, ADD1, Text<30>, 66) \
  F(VND, ADD2, Text<30>, 96) \
  F(VND, CITY, Text<15>, 126) \
  F(VND, STATE, Text<2>, 141) \
  F(VND, ZIP, Text<10>, 143) \
  F(VND, OURNO, Text<10>, 153) \
  F(VND, ALTPHONE, Text<15>, 163) \
  F(VND, FAXNO, Text<15>, 178) \
  F(VND, WRKPHONE, Text<15>, 193) \
  F(VND, EXT, Text<4>, 208) \
  F(VND, PAYTERM, Long, 212) \
  K(VND, KEY, UNIQUE, CD)

// ITMMST.DAT: items; 79 bytes.
#define TILLMORA_LAYOUT_ITMMST(F, G, E, K) \
  G(ITM, CDGRP, 12, 0) \
  F(ITM, PC, Text<2>, 0) \
  F(ITM, SC, Text<2>, 2) \
  F(ITM, CD, Text<8>, 4) \
  E(ITM, CDGRP) \
  F(ITM, DESC1, Text<25>, 12) \
  F(ITM, UNIT, Text<2>, 37) \
  F(ITM, QTYBAL, Long, 39) \
  F(ITM, MAXSTOCK, Long, 43) \
  F(ITM, ROL, Long, 47) \
  F(ITM, EOQ, Long, 51) \
  F(ITM, RATE, Decimal5_2, 55) \
  F(ITM, DISC, Decimal3_2, 59) \
  F(ITM, LASTMOVEDON, Long, 62) \
  F(ITM, LASTMOVEDQTY, Long, 66) \
  F(ITM, RECNTCOST, Decimal5_2, 70) \
  F(ITM, AVGCOST, Decimal5_2, 74) \
  F(ITM, SERIAL, Text<1>, 78) \
  K(ITM, KEY, UNIQUE, CDGRP)

// VNDITM.DAT: vendor prices; 26 bytes.
#define TILLMORA_LAYOUT_VNDITM(F, G, E, K) \
  F(VNI, VNDCD, Text<6>, 0) \
  G(VNI, ITMCDGRP, 12, 6) \
  F(VNI, PC, Text<2>, 6) \
  F(VNI, SC, Text<2>, 8) \
  F(VNI, CD, Text<8>, 10) \
  E(VNI, ITMCDGRP) \
  F(VNI, DT, Long, 18) \
  F(VNI, RATE, Decimal5_2, 22) \
  K(VNI, VNDKEY, UNIQUE, VNDCD, ITMCDGRP) \
  K(VNI, ITMKEY, UNIQUE, ITMCDGRP, VNDCD)

// SRLMST.DAT: serial numbers in stock; 27 bytes.
#define TILLMORA_LAYOUT_SRLMST(F, G, E, K) \
  G(SRL, ITMCDGRP, 12, 0) \
  F(SRL, PC, Text<2>, 0) \
  F(SRL, SC, Text<2>, 2) \
  F(SRL, CD, Text<8>, 4) \
  E(SRL, ITMCDGRP) \
  F(SRL, SERIALNO, Text<15>, 12) \
  K(SRL, KEY, DUPS, ITMCDGRP) \
  K(SRL, KEY1, DUPS, SERIALNO)

// SLSORD.DAT: sales orders; 124 bytes.
#define TILLMORA_LAYOUT_SLSORD(F, G, E, K) \
  F(SLO, SONO, Long, 0) \
  F(SLO, QUONO, Long, 4) \
  F(SLO, DT, Long, 8) \
  F(SLO, CSTCD, Text<6>, 12) \
  F(SLO, SHPCD, Text<6>, 18) \
  F(SLO, SLMCD, Text<3>, 24) \
  F(SLO, TAXCD, Text<2>, 27) \
  F(SLO, SHIPHAND, Decimal3_2, 29) \
  F(SLO, CSTPONO, Text<20>, 32) \
  F(SLO, DEPOSIT, Decimal5_2, 52) \
  F(SLO, CHQNO, Text<6>, 56) \
  F(SLO, REMARK, Text<60>, 62) \
  F(SLO, COMPLETED, Text<1>, 122) \
  F(SLO, PRIORITY, Text<1>, 123) \
  K(SLO, KEY, UNIQUE, COMPLETED, SONO) \
  K(SLO, COMPLETEKEY, DUPS, COMPLETED, PRIORITY, CSTCD)

// SLOITM.DAT: sales order lines; 27 bytes.
#define TILLMORA_LAYOUT_SLOITM(F, G, E, K) \
  F(SOI, SONO, Long, 0) \
  G(SOI, ITMCDGRP, 12, 4) \
  F(SOI, PC, Text<2>, 4) \
  F(SOI, SC, Text<2>, 6) \
  F(SOI, CD, Text<8>, 8) \
  E(SOI, ITMCDGRP) \
  F(SOI, QTY, Decimal5_2, 16) \
  F(SOI, RATE, Decimal5_2, 20) \
  F(SOI, DISC, Decimal3_2, 24) \
  K(SOI, KEY, DUPS, SONO)

// INVOICE.DAT: invoices; 164 bytes.
#define TILLMORA_LAYOUT_INVOICE(F, G, E, K) \
  F(INV, INVNO, Long, 0) \
  F(INV, DATE, Long, 4) \
  F(INV, CSTCD, Text<6>, 8) \
  F(INV, SHPCD, Text<6>, 14) \
  F(INV, SALEPERSON, Text<3>, 20) \
  F(INV, SLONO, Long, 23) \
  F(INV, CSTPURNO, Text<20>, 27) \
  F(INV, SHPVIA, Text<15>, 47) \
  F(INV, TERMS, Text<10>, 62) \
  F(INV, TAXCD, Text<2>, 72) \
  F(INV, SHIPHAND, Decimal5_2, 74) \
  F(INV, INVAMT, Decimal7_2, 78) \
  F(INV, AMTPAID, Decimal7_2, 83) \
  F(INV, AMTRET, Decimal7_2, 88) \
  F(INV, CHQNO, Text<6>, 93) \
  F(INV, DEPOSIT, Decimal7_2, 99) \
  F(INV, REMARKS, Text<60>, 104) \
  K(INV, NOKEY, UNIQUE, INVNO) \
  K(INV, CSTKEY, DUPS, CSTCD, INVNO) \
  K(INV, DATEKEY, DUPS, DATE) \
  K(INV, TAXKEY, DUPS, TAXCD, DATE)

// INVITM.DAT: invoice lines; 116 bytes.
#define TILLMORA_LAYOUT_INVITM(F, G, E, K) \
  F(INI, INVNO, Long, 0) \
  F(INI, DATE, Long, 4) \
  F(INI, NOTE, Text<70>, 8) \
  G(INI, ITMCDGRP, 12, 78) \
  F(INI, PC, Text<2>, 78) \
  F(INI, SC, Text<2>, 80) \
  F(INI, ITMCD, Text<8>, 82) \
  E(INI, ITMCDGRP) \
  F(INI, SERIALNO, Text<15>, 90) \
  F(INI, QTY, Decimal5_2, 105) \
  F(INI, RATE, Decimal5_2, 109) \
  F(INI, DISC, Decimal3_2, 113) \
  K(INI, INVNOKEY, DUPS, INVNO) \
  K(INI, ITMCDGRPKEY, DUPS, ITMCDGRP) \
  K(INI, INVITM_DATE, DUPS, ITMCDGRP, DATE) \
  K(INI, SERIALKEY, DUPS, ITMCDGRP, SERIALNO)

// QUOTOUT.DAT: quotations; 61 bytes.
#define TILLMORA_LAYOUT_QUOTOUT(F, G, E, K) \
  F(QUO, QUONO, Long, 0) \
  F(QUO, DATE, Long, 4) \
  F(QUO, CSTCD, Text<6>, 8) \
  F(QUO, SHPCD, Text<6>, 14) \
  F(QUO, SALEPERSON, Text<3>, 20) \
  F(QUO, SHPVIA, Text<15>, 23) \
  F(QUO, TERMS, Text<10>, 38) \
  F(QUO, TAXCD, Text<2>, 48) \
  F(QUO, SHIPHAND, Decimal5_2, 50) \
  F(QUO, QUOAMT, Decimal7_2, 54) \
  F(QUO, COMPLETED, Text<1>, 59) \
  F(QUO, PRIORITY, Text<1>, 60) \
  K(QUO, NOKEY, UNIQUE, QUONO) \
  K(QUO, KEY, UNIQUE, COMPLETED, PRIORITY, QUONO)

// QOITM.DAT: quotation lines; 27 bytes.
#define TILLMORA_LAYOUT_QOITM(F, G, E, K) \
  F(QOI, QUONO, Long, 0) \
  G(QOI, ITMCDGRP, 12, 4) \
  F(QOI, PC, Text<2>, 4) \
  F(QOI, SC, Text<2>, 6) \
  F(QOI, ITMCD, Text<8>, 8) \
  E(QOI, ITMCDGRP) \
  F(QOI, QTY, Decimal5_2, 16) \
  F(QOI, RATE, Decimal5_2, 20) \
  F(QOI, DISC, Decimal3_2, 24) \
  K(QOI, QUONOKEY, DUPS, QUONO)

// SRETURN.DAT: sales returns; 81 bytes.
#define TILLMORA_LAYOUT_SRETURN(F, G, E, K) \
  F(SRE, SRNO, Long, 0) \
  F(SRE, DT, Long, 4) \
  F(SRE, CSTCD, Text<6>, 8) \
  F(SRE, TAXCD, Text<2>, 14) \
  F(SRE, INVNO, Long, 16) \
  F(SRE, CHQNO, Text<6>, 20) \
  F(SRE, REMARK, Text<50>, 26) \
  F(SRE, SREAMT, Decimal7_2, 76) \
  K(SRE, KEY, UNIQUE, SRNO) \
  K(SRE, TAXKEY, DUPS, TAXCD, DT) \
  K(SRE, INVKEY, UNIQUE, INVNO)

// SRETITM.DAT: sales return lines; 42 bytes.
#define TILLMORA_LAYOUT_SRETITM(F, G, E, K) \
  F(SLI, SRNO, Long, 0) \
  G(SLI, ITMCDGRP, 12, 4) \
  F(SLI, PC, Text<2>, 4) \
  F(SLI, SC, Text<2>, 6) \
  F(SLI, CD, Text<8>, 8) \
  E(SLI, ITMCDGRP) \
  F(SLI, SERIALNO, Text<15>, 16) \
  F(SLI, QTY, Decimal5_2, 31) \
  F(SLI, RATE, Decimal5_2, 35) \
  F(SLI, DISC, Decimal3_2, 39) \
  K(SLI, KEY, DUPS, SRNO)

// PURORD.DAT: purchase orders; 211 bytes.
#define TILLMORA_LAYOUT_PURORD(F, G, E, K) \
  F(PRO, PONO, Long, 0) \
  F(PRO, DT, Long, 4) \
  F(PRO, VNDCD, Text<6>, 8) \
  F(PRO, SHIPHAND, Decimal3_2, 14) \
  F(PRO, WONO, Text<10>, 17) \
  F(PRO, TAXCD, Text<2>, 27) \
  F(PRO, REMARK, Text<60>, 29) \
  F(PRO, REMARK1, Text<60>, 89) \
  F(PRO, REMARK2, Text<60>, 149) \
  F(PRO, COMPLETED, Text<1>, 209) \
  F(PRO, PRIORITY, Text<1>, 210) \
  K(PRO, KEY, UNIQUE, COMPLETED, PONO) \
  K(PRO, COMPLETEKEY, DUPS, COMPLETED, PRIORITY, VNDCD)

// POITM.DAT: purchase order lines; 24 bytes.
#define TILLMORA_LAYOUT_POITM(F, G, E, K) \
  F(POI, PONO, Long, 0) \
  G(POI, ITMCDGRP, 12, 4) \
  F(POI, PC, Text<2>, 4) \
  F(POI, SC, Text<2>, 6) \
  F(POI, CD, Text<8>, 8) \
  E(POI, ITMCDGRP) \
  F(POI, QTY, Decimal5_2, 16) \
  F(POI, RATE, Decimal5_2, 20) \
  K(POI, KEY, DUPS, PONO)

// PURCHASE.DAT: purchases; 49 bytes.
#define TILLMORA_LAYOUT_PURCHASE(F, G, E, K) \
  F(PUR, PURNO, Long, 0) \
  F(PUR, VNDPURNO, Text<10>, 4) \
  F(PUR, DT, Long, 14) \
  F(PUR, PONO, Long, 18) \
  F(PUR, VNDCD, Text<6>, 22) \
  F(PUR, TAXCD, Text<2>, 28) \
  F(PUR, SHIPHAND, Decimal3_2, 30) \
  F(PUR, PURAMT, Decimal7_2, 33) \
  F(PUR, AMTPAID, Decimal7_2, 38) \
  F(PUR, CHQNO, Text<6>, 43) \
  K(PUR, KEY, UNIQUE, PURNO) \
  K(PUR, VNDKEY, DUPS, VNDCD, PURNO) \
  K(PUR, CHKKEY, DUPS, CHQNO)

// PURITM.DAT: purchase lines; 39 bytes.
#define TILLMORA_LAYOUT_PURITM(F, G, E, K) \
  F(PRI, PURNO, Long, 0) \
  G(PRI, ITMCDGRP, 12, 4) \
  F(PRI, PC, Text<2>, 4) \
  F(PRI, SC, Text<2>, 6) \
  F(PRI, CD, Text<8>, 8) \
  E(PRI, ITMCDGRP) \
  F(PRI, SERIALNO, Text<15>, 16) \
  F(PRI, QTY, Decimal5_2, 31) \
  F(PRI, RATE, Decimal5_2, 35) \
  K(PRI, KEY, DUPS, PURNO) \
  K(PRI, SERIALKEY, DUPS, ITMCDGRP, SERIALNO)

// WORKORD.DAT: work orders; 579 bytes.
#define TILLMORA_LAYOUT_WORKORD(F, G, E, K) \
  F(WOR, WONO, Long, 0) \
  F(WOR, DT, Long, 4) \
  F(WOR, DUEON, Text<10>, 8) \
  F(WOR, TIMESTART, Text<5>, 18) \
  F(WOR, TIMEEND, Text<5>, 23) \
  F(WOR, CSTCD, Text<6>, 28) \
  F(WOR, TECHNM, Text<3>, 34) \
  F(WOR, ITMRECD1, Text<60>, 37) \
  F(WOR, ITMRECD2, Text<60>, 97) \
  F(WOR, ITMRECD3, Text<60>, 157) \
  F(WOR, PROBLEM1, Text<60>, 217) \
  F(WOR, PROBLEM2, Text<60>, 277) \
  F(WOR, PROBLEM3, Text<60>, 337) \
  F(WOR, SOLUTION1, Text<60>, 397) \
  F(WOR, SOLUTION2, Text<60>, 457) \
  F(WOR, SOLUTION3, Text<60>, 517) \
  F(WOR, COMPLETED, Text<1>, 577) \
  F(WOR, PRIORITY, Text<1>, 578) \
  K(WOR, KEY, UNIQUE, WONO) \
  K(WOR, COMPKEY, UNIQUE, COMPLETED, PRIORITY, WONO)

// WOITM.DAT: work order lines; 20 bytes.
#define TILLMORA_LAYOUT_WOITM(F, G, E, K) \
  F(WOI, WONO, Long, 0) \
  G(WOI, ITMCDGRP, 12, 4) \
  F(WOI, PC, Text<2>, 4) \
  F(WOI, SC, Text<2>, 6) \
  F(WOI, CD, Text<8>, 8) \
  E(WOI, ITMCDGRP) \
  F(WOI, QTY, Decimal5_2, 16) \
  K(WOI, KEY, DUPS, WONO)

// RMA.DAT: vendor repair authorisations; 340 bytes.
#define TILLMORA_LAYOUT_RMA(F, G, E, K) \
  F(RMA, RMANO, Text<8>, 0) \
  F(RMA, RMASEQNO, Long, 8) \
  F(RMA, DT, Long, 12) \
  F(RMA, VNDCD, Text<6>, 16) \
  F(RMA, CSTCD, Text<6>, 22) \
  F(RMA, SHIPVIA, Text<10>, 28) \
  F(RMA, REMARK1, Text<60>, 38) \
  F(RMA, REMARK2, Text<60>, 98) \
  F(RMA, REMARK3, Text<60>, 158) \
  F(RMA, REMARK4, Text<60>, 218) \
  F(RMA, ACTION, Text<60>, 278) \
  F(RMA, COMPLETED, Text<1>, 338) \
  F(RMA, PRIORITY, Text<1>, 339) \
  K(RMA, KEY1, DUPS, VNDCD, COMPLETED) \
  K(RMA, KEY, DUPS, COMPLETED, PRIORITY, VNDCD)

// RMAITM.DAT: RMA lines; 43 bytes.
#define TILLMORA_LAYOUT_RMAITM(F, G, E, K) \
  F(RMI, RMANO, Text<8>, 0) \
  G(RMI, ITMCDGRP, 12, 8) \
  F(RMI, PC, Text<2>, 8) \
  F(RMI, SC, Text<2>, 10) \
  F(RMI, CD, Text<8>, 12) \
  E(RMI, ITMCDGRP) \
  F(RMI, SERIALNO, Text<15>, 20) \
  F(RMI, QTY, Long, 35) \
  F(RMI, OVERDT, Long, 39) \
  K(RMI, KEY, DUPS, RMANO)

// RECD.DAT: customer receipts; 49 bytes.
#define TILLMORA_LAYOUT_RECD(F, G, E, K) \
  F(REC, RECDNO, Long, 0) \
  F(REC, DT, Long, 4) \
  F(REC, CSTCD, Text<6>, 8) \
  F(REC, CHQAMT, Decimal7_2, 14) \
  F(REC, CHQNO, Text<20>, 19) \
  F(REC, INVNO, Long, 39) \
  F(REC, AMTRECD, Decimal7_2, 43) \
  F(REC, CHK_CASH, Text<1>, 48) \
  K(REC, KEY, UNIQUE, RECDNO) \
  K(REC, RECKEY1, DUPS, INVNO) \
  K(REC, RECKEY2, DUPS, CSTCD, INVNO) \
  K(REC, RECKEY3, DUPS, DT, CHK_CASH)

// PAYMENT.DAT: vendor payments; 44 bytes.
#define TILLMORA_LAYOUT_PAYMENT(F, G, E, K) \
  F(PAY, PAYNO, Long, 0) \
  F(PAY, DT, Long, 4) \
  F(PAY, VNDCD, Text<6>, 8) \
  F(PAY, CHQAMT, Decimal7_2, 14) \
  F(PAY, CHQNO, Text<6>, 19) \
  F(PAY, PURNO, Long, 25) \
  F(PAY, VNDPURNO, Text<10>, 29) \
  F(PAY, AMTPAID, Decimal7_2, 39) \
  K(PAY, KEY, UNIQUE_KEEP_EMPTY, PAYNO) \
  K(PAY, PAYKEY1, DUPS, PURNO) \
  K(PAY, PAYKEY2, DUPS, VNDCD, PURNO)

// RP3CNFG.DAT: printer configuration; 97 bytes.
#define TILLMORA_LAYOUT_RP3CNFG(F, G, E, K) \
  F(CFG, LASTPNTR, Text<1>, 0) \
  F(CFG, PNTRA, Text<20>, 1) \
  F(CFG, PORTA, Text<4>, 21) \
  F(CFG, PNTRB, Text<20>, 25) \
  F(CFG, PORTB, Text<4>, 45) \
  F(CFG, PNTRC, Text<20>, 49) \
  F(CFG, PORTC, Text<4>, 69) \
  F(CFG, PNTRD, Text<20>, 73) \
  F(CFG, PORTD, Text<4>, 93)

// RP3PNTR.DAT: printer definitions; 430 bytes.
#define TILLMORA_LAYOUT_RP3PNTR(F, G, E, K) \
  F(PRN, ID, Text<20>, 0) \
  G(PRN, HEX_GRP, 410, 20) \
  F(PRN, SETUPX, Text<40>, 20) \
  F(PRN, FINISHUPX, Text<40>, 60) \
  F(PRN, PICAX, Text<10>, 100) \
  F(PRN, ELITEX, Text<10>, 110) \
  F(PRN, COND_BEGX, Text<10>, 120) \
  F(PRN, COND_ENDX, Text<10>, 130) \
  F(PRN, DBW_BEGX, Text<10>, 140) \
  F(PRN, DBW_ENDX, Text<10>, 150) \
  F(PRN, SUPER_BEGX, Text<10>, 160) \
  F(PRN, SUPER_ENDX, Text<10>, 170) \
  F(PRN, SUB_BEGX, Text<10>, 180) \
  F(PRN, SUB_ENDX, Text<10>, 190) \
  F(PRN, ENH_BEGX, Text<10>, 200) \
  F(PRN, ENH_ENDX, Text<10>, 210) \
  F(PRN, EMP_BEGX, Text<10>, 220) \
  F(PRN, EMP_ENDX, Text<10>, 230) \
  F(PRN, ITA_BEGX, Text<10>, 240) \
  F(PRN, ITA_ENDX, Text<10>, 250) \
  F(PRN, UTLX, Text<10>, 260) \
  F(PRN, NLQX, Text<10>, 270) \
  F(PRN, HSDX, Text<10>, 280) \
  F(PRN, UND_BEGX, Text<10>, 290) \
  F(PRN, UND_ENDX, Text<10>, 300) \
  F(PRN, CHR1X, Text<10>, 310) \
  F(PRN, CHR2X, Text<10>, 320) \
  F(PRN, CHR3X, Text<10>, 330) \
  F(PRN, CHR4X, Text<10>, 340) \
  F(PRN, USR1_BEGX, Text<10>, 350) \
  F(PRN, USR1_ENDX, Text<10>, 360) \
  F(PRN, USR2_BEGX, Text<10>, 370) \
  F(PRN, USR2_ENDX, Text<10>, 380) \
  F(PRN, USR3_BEGX, Text<10>, 390) \
  F(PRN, USR3_ENDX, Text<10>, 400) \
  F(PRN, USR4_BEGX, Text<10>, 410) \
  F(PRN, USR4_ENDX, Text<10>, 420) \
  E(PRN, HEX_GRP) \
  K(PRN, PNTR_KEY, UNIQUE, ID)

// RP3PORT.DAT: port names; 4 bytes.
#define TILLMORA_LAYOUT_RP3PORT(F, G, E, K) \
  F(POR, NAME, Text<4>, 0) \
  K(POR, PORT_KEY, UNIQUE, NAME)

// Every file, in the order start-up opens them: X(file name without .DAT, prefix, record length).
#define TILLMORA_FILES(X) \
  X(PRMMST, PRM, 1209) \
  X(TAXMST, TAX, 30) \
  X(CSTTYP, CTP, 34) \
  X(SLSMST, SLM, 31) \
  X(CSTMST, CST, 335) \
  X(VNDMST, VND, 216) \
  X(ITMMST, ITM, 79) \
  X(VNDITM, VNI, 26) \
  X(SRLMST, SRL, 27) \
  X(SLSORD, SLO, 124) \
  X(SLOITM, SOI, 27) \
  X(INVOICE, INV, 164) \
  X(INVITM, INI, 116) \
  X(QUOTOUT, QUO, 61) \
  X(QOITM, QOI, 27) \
  X(SRETURN, SRE, 81) \
  X(SRETITM, SLI, 42) \
  X(PURORD, PRO, 211) \
  X(POITM, POI, 24) \
  X(PURCHASE, PUR, 49) \
  X(PURITM, PRI, 39) \
  X(WORKORD, WOR, 579) \
  X(WOITM, WOI, 20) \
  X(RMA, RMA, 340) \
  X(RMAITM, RMI, 43) \
  X(RECD, REC, 49) \
  X(PAYMENT, PAY, 44) \
  X(RP3CNFG, CFG, 97) \
  X(RP3PNTR, PRN, 430) \
  X(RP3PORT, POR, 4)
