SP 2
MA 1.0 1.0
PA 3.0 1.0
PA 3.0 2.5
SP 5
MA 0.0 0.0
PA 1.0 0.0
PA 1.0 1.0
PA 0.0 0.0
SS 'SCRIPTS'
PS 0.5, 0.25, 0.125, 30.0, 'Grid ''A'''
SC 2.0 0.5
TR 1.0 1.0
SP 3
MA 0.0 0.0
PA 4.0 4.0
FL 1
SS 'NOSUCH'
PS 1.0, 2.0, 0.25, 0.0, ''
