PI 1 1
RW 45
SC 2 2
TR 1 0
MA 0 0
MR 1 1
PR 1 0
PA 2 2
SS '/x/../SCRIPTS.SYM'
PS 0 0 1 0 'it''s'
SP 17
FL 0
